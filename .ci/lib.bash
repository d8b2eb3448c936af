# Sourced by the CI stages that work from a clean copy of the tree (not a
# stage itself):
#   source "$(dirname "$0")/../lib.bash" NAME
# Then:
#   - a failing command prints "[NAME] line N failed: COMMAND";
#   - $root is the tree's top, and the shell stands there;
#   - $work is a fresh folder, removed when the stage ends, after the
#     commands given to at_exit (the stage's own clean-up, in that order);
#   - lap WHAT prints the seconds since the last lap (or since here);
#   - copy_tree DIR puts the files git knows of (committed or added),
#     nothing built, into DIR, so that nothing built before can help;
#   - check_dlls BIN checks the two DLLs in BIN: their export and import
#     tables, and AVX2 kernels free of aligned 256-bit moves (OBJDUMP names
#     the target's objdump where it is not x86-64's);
#   - shared_tree prints the clean copy that the Windows stages and the
#     packaging stage share within one run of .ci/run (build-ci/tree, made
#     afresh by the run's first stage to ask, and by every stage run alone),
#     so that the Windows packages are made from the very trees the Windows
#     stages built and tested; each stage builds in folders of its own there;
#   - linux_build TARGET... builds the targets in build/, the Release build
#     with warnings as errors that scripts/test.sh left there (configured
#     again with its arguments, it rebuilds nothing; alone, it makes the
#     folder and builds what the targets need);
#   - snippet NAME writes the documents' code block NAME to $work/NAME.sh
#     and prints that path (.ci/readme-snippet.sh finds it).
stage_name=$1
trap 'echo "[$stage_name] line $LINENO failed: $BASH_COMMAND"' ERR
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
work=$(mktemp -d)
stage_exit_commands=()
at_exit() { stage_exit_commands+=("$1"); }
stage_exit() {
  local command
  for command in "${stage_exit_commands[@]}"; do eval "$command" || true; done
  rm -rf "$work"
}
trap stage_exit EXIT
stage_lap_start=$(date +%s)
lap() {
  echo "[$stage_name] $1: $(( $(date +%s) - stage_lap_start )) s"
  stage_lap_start=$(date +%s)
}
copy_tree() {
  git -C "$root" ls-files -z | (cd "$root" && tar --null -T - -cf -) |
    (mkdir -p "$1" && tar -xf - -C "$1")
}
shared_tree() {
  local top=$root/build-ci
  if [ -z "${QUORVEL_CI_RUN:-}" ] || [ "$(cat "$top/run" 2> /dev/null)" != "$QUORVEL_CI_RUN" ]; then
    rm -rf "$top"
    copy_tree "$top/tree"
    echo "${QUORVEL_CI_RUN:-}" > "$top/run"
  fi
  echo "$top/tree"
}
linux_build() {
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON > /dev/null
  cmake --build "$root/build" --parallel "$(nproc)" --target "$@"
}
snippet() {
  bash "$root/.ci/readme-snippet.sh" "$1" > "$work/$1.sh"
  echo "$work/$1.sh"
}
check_dlls() {
  bash "$root/tests/hosts/check_dll_tables.sh" "$1/Quorvel.ApplyResponse.dll" Run
  bash "$root/tests/hosts/check_dll_tables.sh" "$1/Quorvel.Rescale.dll" RunRescale_Byte RunRescale_Single
  local dll
  for dll in "$1/Quorvel.ApplyResponse.dll" "$1/Quorvel.Rescale.dll"; do
    bash "$root/tests/hosts/check_dll_vector_moves.sh" "$dll" --expect-avx
  done
}
