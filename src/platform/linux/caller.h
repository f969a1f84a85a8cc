#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace brevane {

// The user a root writer works for: whoever ran pkexec, which names them in
// PKEXEC_UID. Such a writer may do only what that user could do with a desktop's
// disk service: erase a removable stick they chose, from files they can read.
struct Caller {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::string name;
};

enum class CallerKind {
  None,     // not root, or not started through pkexec (or by root itself)
  Caller,   // root, working for the non-root user in `caller`
  Invalid,  // root with a PKEXEC_UID that names no user: trusted for nothing
};

// Decides from the effective user and the PKEXEC_UID value (null when unset).
CallerKind CallerOf(uid_t effectiveUid, const char* pkexecUid, Caller& caller);
// The same for this process.
CallerKind CallerOfThisProcess(Caller& caller);

// Opens each of `paths` for reading: as `caller` when given (in a child process
// that has dropped to the caller's user and groups entirely, so that file modes,
// ACLs and the caller's own FUSE mounts judge as they would for the caller), else
// as this process. Only regular files are taken, opened without blocking so that a
// FIFO cannot hold the writer. 0 with one descriptor per path, in order; or an
// errno value with "Cannot read <path>: <reason>" in `why`.
int OpenForReading(const Caller* caller, const std::vector<std::string>& paths, std::vector<UniqueFd>& files,
                   std::string& why, std::chrono::milliseconds wait = std::chrono::seconds(60));

// The name by which the process reads an open file as if by path (for libraries
// that take one): the same file, whatever happens to the path it was opened by.
std::string DescriptorPath(int fd);

}  // namespace brevane
