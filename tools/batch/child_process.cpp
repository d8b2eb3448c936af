#include "batch/child_process.h"

#include <cerrno>
#include <cstring>

#include "support/tool_error.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace quorvel_hdr {

#ifdef _WIN32

std::string ThisProgram() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) Fail("batch: cannot find this program's own file");
  return std::string(path, length);
}

namespace {

// _spawnv joins the arguments with blanks: each is quoted as the C runtime
// splits a command line again.
std::string Quoted(const std::string& arg) {
  std::string quoted = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    quoted.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(slashes * 2, '\\');
  return quoted + "\"";
}

}  // namespace

ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::string&) {
  std::vector<std::string> quoted;
  for (const std::string& arg : args) quoted.push_back(Quoted(arg));
  std::vector<const char*> argv;
  for (const std::string& arg : quoted) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const std::intptr_t handle = _spawnv(_P_NOWAIT, program.c_str(), argv.data());
  if (handle == -1) Fail("batch: cannot start " + program + ": " + std::strerror(errno));
  ChildProcess child;
  child.id = handle;
  return child;
}

bool ChildEnded(ChildProcess& child, int& exitCode) {
  const HANDLE handle = reinterpret_cast<HANDLE>(child.id);
  if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 1;
  GetExitCodeProcess(handle, &code);
  CloseHandle(handle);
  exitCode = static_cast<int>(code);
  child.id = 0;
  return true;
}

void InterruptChild(const ChildProcess&) {
  // The console's Ctrl-C reaches every process attached to it, the
  // children too, and each removes its own scratch files; ending one from
  // here would leave them behind.
}

#else

std::string ThisProgram() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) Fail("batch: cannot find this program's own file (/proc/self/exe)");
  return std::string(path.data(), static_cast<std::size_t>(length));
}

ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("batch: cannot start " + program + ": " + std::strerror(error));
  ChildProcess child;
  child.id = pid;
  child.log = log;
  return child;
}

bool ChildEnded(ChildProcess& child, int& exitCode) {
  int status = 0;
  const pid_t ended = waitpid(static_cast<pid_t>(child.id), &status, WNOHANG);
  if (ended == 0 || (ended < 0 && errno == EINTR)) return false;
  exitCode = ended < 0 ? 1
             : WIFEXITED(status) ? WEXITSTATUS(status)
             : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                   : 1;
  child.id = 0;
  return true;
}

void InterruptChild(const ChildProcess& child) {
  if (child.id != 0) kill(static_cast<pid_t>(child.id), SIGINT);
}

#endif

}  // namespace quorvel_hdr
