/*
 * Runs programs as child processes whose output goes to files instead of pipes, so a child that
 * prints a lot cannot stall on a full pipe. start_program returns without waiting and leaves that
 * to its caller, while run_to_end waits for the child before it reads both files back.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/test_folder.h"

pid_t start_program(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env, const std::filesystem::path& out,
                    const std::filesystem::path& err) {
  if (argv.empty()) return -1;
  const pid_t pid = ::fork();
  // The parent leaves here, with -1 if the fork failed; everything below runs in the child, which
  // ends through _exit so that the parent's exit handlers do not run twice.
  if (pid != 0) return pid;
  // Changing folder first makes relative program and output paths count from `folder`.
  if (::chdir(folder.c_str()) != 0) ::_exit(120);
  for (const std::string& e : env) {
    const size_t equals = e.find('=');
    if (equals == std::string::npos) {
      ::unsetenv(e.c_str());
    } else {
      ::setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
    }
  }
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (o < 0 || e < 0) ::_exit(121);
  ::dup2(o, 1);
  ::dup2(e, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(122);
}

int exit_status(int waitStatus) {
  // A child killed by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

ProgramRun run_to_end(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                      const std::vector<std::string>& env) {
  const TestFolder outputs;
  const pid_t pid = start_program(folder, argv, env, outputs / "out.txt", outputs / "err.txt");
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return {};
  return {exit_status(status), outputs.read("out.txt"), outputs.read("err.txt")};
}
