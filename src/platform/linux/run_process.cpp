/*
 * Runs a program through posix_spawn with standard input on /dev/null, its output and errors on
 * pipes and a filtered environment. The parent closes its copies of the write ends, drains both
 * pipes until the child closes them, and only then reaps the child with waitpid. Ending in that
 * order keeps a chatty child from blocking on a full pipe while the parent waits on its exit.
 */
#include "platform/linux/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

extern char** environ;

namespace brevane {

namespace {

// The inherited environment minus every entry that starts with any of the drop prefixes, followed
// by the added entries in their given order.
std::vector<std::string> Environment(const ProcessOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    bool drop = false;
    for (const std::string& prefix : options.dropPrefixes) drop = drop || entry.starts_with(prefix);
    if (!drop) env.emplace_back(entry);
  }
  env.insert(env.end(), options.addEnvironment.begin(), options.addEnvironment.end());
  return env;
}

// The pointers point into `texts`, so it must stay alive and unresized until the spawn. The
// trailing null is the terminator posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both pipes until the program closes them, so that neither fills up while
// the other is waited on.
void Collect(UniqueFd& outRead, UniqueFd& errRead, ProcessResult& result, std::size_t limit) {
  // When errors are merged, the second slot holds -1, which poll skips.
  pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead ? errRead.get() : -1, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = errRead ? 2 : 1;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        // With a limit of 10, 8 bytes kept and 5 read, 2 are appended. The remaining bytes are
        // still read and dropped, so the child never stalls on a full pipe.
        const std::size_t room = limit > sinks[i]->size() ? limit - sinks[i]->size() : 0;
        sinks[i]->append(buffer, std::min(room, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  if (argv.empty()) {
    result.error = EINVAL;
    return result;
  }
  int outPipe[2];
  // Close-on-exec keeps the parent's pipe ends out of the child. The dup2 copies onto 1 and 2 do
  // not carry the flag.
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]);
  UniqueFd errRead, errWrite;
  if (!options.mergeErrors) {
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
      result.error = errno;
      return result;
    }
    errRead.reset(errPipe[0]);
    errWrite.reset(errPipe[1]);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
  // Merged errors share the output pipe's write end, so both streams land in `out` in the order
  // written.
  posix_spawn_file_actions_adddup2(&actions, options.mergeErrors ? outWrite.get() : errWrite.get(), 2);
  // Copied because the argument pointers must be mutable char*.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = Environment(options);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = 0;
  const int spawned = options.searchPath ? posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data())
                                         : posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must be closed, or its reads would never see end of file and Collect
  // would not return.
  outWrite.reset();
  errWrite.reset();
  if (spawned != 0) {
    result.error = spawned;
    return result;
  }

  // Draining comes before waitpid, since waiting first could deadlock against a child blocked on a
  // full pipe.
  Collect(outRead, errRead, result, options.outputLimit);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.error = errno;
      return result;
    }
  }
  // After a signal, `status` keeps its -1.
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  } else {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace brevane
