# Sourced by the CI stages that run Windows programs under Wine.
#
#   wine_up DIR WHAT   a fresh, headless, quiet prefix in DIR (exported as
#                      WINEPREFIX) with a persistent server, made without
#                      Mono and Gecko; sets wine=yes. Where Wine cannot run
#                      a program here at all it prints what it saw, says in
#                      capitals that WHAT is skipped, and sets wine=no: the
#                      stage then goes on with everything that runs no
#                      Windows program.
#   wine_down          ends the prefix's server; safe when none runs.
#
# A persistent wineserver spares each of the many test processes the
# server's start-up. Its services are started here, away from CTest: started
# by a test's first run they would inherit the pipe on which CTest reads the
# list of cases, and hold it open for as long as the server lives.

wine_diagnostics() {
  echo "---- what this machine offers Wine ----"
  command -v wine wineboot wineserver || true
  wine --version 2>&1 || true
  id
  echo "HOME=${HOME:-} TMPDIR=${TMPDIR:-} XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-} DISPLAY=${DISPLAY:-}"
  ls -ld /tmp "${TMPDIR:-/tmp}" "$(dirname "$WINEPREFIX")" 2>&1 || true
  df -h "$(dirname "$WINEPREFIX")" /tmp 2>&1 || true
  grep -E ' (/|/tmp|/dev/shm) ' /proc/self/mounts || true
  ulimit -a 2>&1 || true
  cat /sys/fs/cgroup/pids.max /proc/sys/vm/mmap_min_addr 2>/dev/null || true
  echo "---------------------------------------"
}

wine_up() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local what=$2
  local log=$1.log attempt status
  for attempt in 1 2 3; do
    status=0
    if [ "$attempt" -lt 3 ]; then
      {
        timeout 300 wineboot --init &&
          timeout 120 wineserver -w &&
          wineserver -p &&
          timeout 120 wine cmd /c exit
      } > "$log" 2>&1 < /dev/null || status=$?
    else
      # The last try leaves the prefix to Wine's first program, as a user's
      # first run does, and keeps no server waiting.
      timeout 300 wine cmd /c exit \
        > "$log" 2>&1 < /dev/null || status=$?
    fi
    if [ "$status" -eq 0 ]; then
      echo "wine: prefix ready in $WINEPREFIX (attempt $attempt)"
      wine=yes
      return 0
    fi
    echo "wine: attempt $attempt to make a prefix failed with exit code $status; it printed:"
    sed 's/^/  | /' "$log"
    timeout 60 wineserver -k > /dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    sleep $((attempt * 3))
  done
  WINEDEBUG=err+all wine_diagnostics
  echo
  echo "!!!! WINE CANNOT RUN PROGRAMS ON THIS MACHINE: $what skipped; see the output above. !!!!"
  echo
  wine=no
}

wine_down() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 60 wineserver -k > /dev/null 2>&1 || true
  fi
}
