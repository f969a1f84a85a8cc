#pragma once

#include <string>
#include <string_view>

namespace brevane {

class Messages;
struct Services;

// The member that makes a file a hotfix package, and the one the deployment-agent
// package must hold.
inline constexpr const char* kHotfixMember = "hf.config";
inline constexpr const char* kDeploymentAgentMember = "HVda-00-00.i386.rpm";

// A package whose full path contains "DeploymentAgent" anywhere (folders included,
// case-sensitive) is the deployment-agent package.
bool IsDeploymentAgentPath(std::string_view path);

// The pieces of a package path that the hotfix list shows: the file name without its
// last extension, and the folder with its trailing '/'.
std::string PackageName(std::string_view path);
std::string PackageExtension(std::string_view path);
std::string PackageDirectory(std::string_view path);

// Checks that `path` is a hotfix package (a gzip tar holding "hf.config"), a ".tar"
// wrapper around one (the wrapper's name + ".tgz"), or the deployment-agent package.
// A package is decompressed as a stream and never stored; only a wrapper's members
// are unpacked, into a fresh folder inside the private temporary folder that is
// removed afterwards. The package's own folder is only read. Shows its own messages;
// the caller adds the path only when this returns true.
bool InspectHotfixPackage(Services& services, const std::string& path);

// Walks the tar headers of the gzip package `package` (or a plain tar) for a member
// named exactly `member`, then reads the stream to its end so that damage after the
// member is still seen. Failures name the package as `shown`; when the member is
// missing, the message names `display`.
bool FindPackageMember(Messages& messages, const std::string& display, const std::string& package,
                       const std::string& shown, const std::string& member);

}  // namespace brevane
