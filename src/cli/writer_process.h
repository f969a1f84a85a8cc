#pragma once

namespace brevane {

struct CliContext;

// brevane-cli write --protocol: the window's writer process. It reads the window's
// request from standard input, checks everything it needs for safety itself (the
// ISO, the level, the target's identity, mounted, fixed or system disks, the room),
// then runs the write job exactly as the terminal does, reporting every view
// operation and message box as a protocol line on standard output and taking the
// window's answers and "stop" from standard input; the end of that input stops the
// job. Returns 0 when the stick was written, 1 when the job failed, was stopped or
// was refused, 2 for a request it could not read.
int RunWriterProtocol(CliContext& context);

}  // namespace brevane
