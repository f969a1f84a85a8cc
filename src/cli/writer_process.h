#pragma once

namespace brevane {

struct CliContext;
struct SystemPaths;

// brevane-cli write --protocol: the window's writer process. It reads the window's
// request from standard input, checks everything it needs for safety itself (the
// ISO, the level, the target's identity, mounted, fixed or system disks, the room),
// then runs the write job exactly as the terminal does, reporting every view
// operation and message box as a protocol line on standard output and taking the
// window's answers and "stop" from standard input; the end of that input stops the
// job. Returns 0 when the stick was written, 1 when the job failed, was stopped or
// was refused, 2 for a request it could not read.
// Working for a caller (root started through pkexec), it writes only a removable
// drive named by its own /dev name, and reads the request's files only through
// descriptors opened as the caller before it looks at the target. `paths` says
// where the device checks look (tests describe loop devices as sticks).
int RunWriterProtocol(CliContext& context, const SystemPaths& paths);

}  // namespace brevane
