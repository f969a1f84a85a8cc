/*
 * Works out which user a root process is acting for and opens files with that user's rights.
 * CallerOf turns the PKEXEC_UID value into a Caller with a primary group and a full group list.
 * OpenForReading then either opens each path directly, or forks a child that drops to that Caller
 * for good. The child sends back one report per path, in order, over a Unix socket pair, with each
 * opened descriptor attached. The parent waits against one shared deadline; on any failure it
 * kills and reaps the child and returns no descriptors.
 */
#include "platform/linux/caller.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system_error.h"

namespace brevane {

namespace {

// Strictly a decimal user id, as pkexec writes it.
bool ParseUid(const char* text, uid_t& uid) {
  if (!text || !*text) return false;
  unsigned long long value = 0;
  // Overflow is checked before the multiply, so the value can never wrap. Every ten-digit value,
  // "4294967296" for example, gets through this loop and is refused by the check below. An
  // eleventh digit is refused here.
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || value > 0xFFFFFFFFull) return false;
    value = value * 10 + static_cast<unsigned>(*c - '0');
  }
  if (value >= 0xFFFFFFFFull) return false;  // (uid_t)-1 means "unchanged" to setuid
  uid = static_cast<uid_t>(value);
  return true;
}

// What the child says of one path: 0 and the descriptor beside it, or an errno value.
bool SendReport(int socket, int error, int fd) {
  // The errno value is the whole payload. A descriptor goes along as SCM_RIGHTS ancillary data
  // only when one was opened, so the receiver reads one fixed-size message per path either way.
  iovec io{&error, sizeof error};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  // With MSG_NOSIGNAL, a parent that has gone away makes the send fail instead of SIGPIPE killing
  // the child. The child then exits with 1.
  return ::sendmsg(socket, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof error);
}

// 0 with the report and any descriptor that came with it; ETIMEDOUT when the child
// said nothing in time, EPIPE when it ended first.
int ReceiveReport(int socket, std::chrono::steady_clock::time_point deadline, int& report, UniqueFd& fd) {
  // All reports share one deadline, so the time left is worked out again after each wakeup. An
  // EINTR retries without losing any of it.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{socket, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
    break;
  }
  iovec io{&report, sizeof report};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  // The descriptor is adopted before the size check, so it is owned, and closed, even when the
  // report itself is rejected.
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(header), sizeof received);
      fd.reset(received);
    }
  }
  // A zero-length read means the child closed its end, and a truncated control part means a
  // descriptor was lost. Both count as the child having ended.
  if (n != static_cast<ssize_t>(sizeof report) || (message.msg_flags & MSG_CTRUNC)) return EPIPE;
  return 0;
}

// Opens one path for reading without blocking or taking a terminal; only a
// regular file is kept. Used in the child, so it allocates nothing.
int OpenRegular(const char* path, int& fd) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    fd = -1;
    return error;
  }
  return 0;
}

std::string CannotRead(const std::string& path, int error) {
  // OpenRegular returns EINVAL for a path that is not a regular file, so that case gets its own
  // wording.
  const std::string reason = error == EINVAL ? "it is not a regular file" : SystemErrorText(error);
  return "Cannot read " + path + ": " + reason;
}

// The child's whole life: become the caller for good, then open and send each
// path. Only async-signal-safe calls: the writer may have threads.
[[noreturn]] void OpenInChild(int socket, const Caller& caller, const std::vector<const char*>& paths) {
  // Groups are set first and the user last, because after setuid the process can no longer change
  // its groups. The checks that follow confirm the drop took effect. For a non-root caller, a
  // setuid(0) that succeeds would mean root could be regained.
  if (::setgroups(caller.groups.size(), caller.groups.data()) != 0 || ::setgid(caller.gid) != 0 ||
      ::setuid(caller.uid) != 0 || ::getuid() != caller.uid || ::geteuid() != caller.uid || ::getegid() != caller.gid ||
      (caller.uid != 0 && ::setuid(0) == 0)) {
    SendReport(socket, EPERM, -1);
    ::_exit(1);
  }
  for (const char* path : paths) {
    int fd = -1;
    const int error = OpenRegular(path, fd);
    const bool sent = SendReport(socket, error, fd);
    if (fd >= 0) ::close(fd);
    if (!sent) ::_exit(1);
  }
  ::_exit(0);
}

}  // namespace

CallerKind CallerOf(uid_t effectiveUid, const char* pkexecUid, Caller& caller) {
  caller = Caller{};
  if (effectiveUid != 0 || pkexecUid == nullptr) return CallerKind::None;
  uid_t uid = 0;
  if (!ParseUid(pkexecUid, uid)) return CallerKind::Invalid;
  if (uid == 0) return CallerKind::None;  // root ran pkexec: root's own rights
  // getpwuid_r writes the entry's strings into this buffer, so found points into it. pw_name is
  // copied into caller.name before the buffer goes.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return CallerKind::Invalid;
  caller.uid = uid;
  caller.gid = found->pw_gid;
  caller.name = found->pw_name;
  int count = 64;
  // getgrouplist returns -1 when the array is too small and sets n to the count it needs. The next
  // try uses that count, or doubles the size when n offers no more. Eight tries bound the loop.
  for (int attempt = 0; attempt < 8; ++attempt) {
    caller.groups.resize(static_cast<std::size_t>(count));
    int n = count;
    if (::getgrouplist(caller.name.c_str(), caller.gid, caller.groups.data(), &n) >= 0) {
      caller.groups.resize(static_cast<std::size_t>(n));
      return CallerKind::Caller;
    }
    count = n > count ? n : count * 2;
  }
  return CallerKind::Invalid;
}

CallerKind CallerOfThisProcess(Caller& caller) {
  return CallerOf(::geteuid(), std::getenv("PKEXEC_UID"), caller);
}

int OpenForReading(const Caller* caller, const std::vector<std::string>& paths, std::vector<UniqueFd>& files,
                   std::string& why, std::chrono::milliseconds wait) {
  files.clear();
  why.clear();
  if (!caller) {
    for (const std::string& path : paths) {
      int fd = -1;
      if (int error = OpenRegular(path.c_str(), fd)) {
        files.clear();
        why = CannotRead(path, error);
        return error;
      }
      files.emplace_back(fd);
    }
    return 0;
  }

  int pair[2];
  // SOCK_SEQPACKET keeps each report a separate message, so one recvmsg gets exactly one errno
  // value and its descriptor.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    const int error = errno;
    why = "Cannot read the chosen files: " + SystemErrorText(error);
    return error;
  }
  UniqueFd ours(pair[0]), theirs(pair[1]);
  // Everything the child needs is made before the fork.
  std::vector<const char*> names;
  for (const std::string& path : paths) names.push_back(path.c_str());
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    why = "Cannot read the chosen files: " + SystemErrorText(error);
    return error;
  }
  if (child == 0) {
    ours.reset();
    OpenInChild(theirs.get(), *caller, names);
  }
  // The parent drops the child's end of the socket. Once the child exits, the socket then reports
  // end of file instead of waiting out the deadline.
  theirs.reset();

  const auto deadline = std::chrono::steady_clock::now() + wait;
  int result = 0;
  // Reports arrive in path order, so report i belongs to paths[i]. The loop stops at the first
  // failure.
  for (std::size_t i = 0; i < paths.size() && result == 0; ++i) {
    int report = 0;
    UniqueFd fd;
    if (int error = ReceiveReport(ours.get(), deadline, report, fd)) {
      result = error;
      why = "Cannot read " + paths[i] + ": " +
            (error == ETIMEDOUT ? std::string("opening it did not finish") : SystemErrorText(error));
    } else if (report != 0 || !fd) {
      result = report != 0 ? report : EIO;
      why = CannotRead(paths[i], result);
    } else {
      files.push_back(std::move(fd));
    }
  }
  if (result != 0) {
    ::kill(child, SIGKILL);
    files.clear();
  }
  int status = 0;
  // The child is reaped in every case, so no zombie is left. EINTR only retries.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Every report arrived, but the child did not exit with status 0, so the result is not trusted.
  if (result == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    result = EIO;
    files.clear();
    why = "Cannot read the chosen files: the reader ended early";
  }
  return result;
}

std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace brevane
