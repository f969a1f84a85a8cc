// copy_in SOURCE DEST_FOLDER NAME: copies a host file into a HostFileSystem, the
// path every file the job puts on a volume goes through.
#include <cstdio>

#include "platform/host_file_system.h"
#include "platform/system_error.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE DEST_FOLDER NAME\n", argv[0]);
    return 2;
  }
  brevane::HostFileSystem fs(argv[2]);
  int error = fs.copyIn(argv[1], argv[3], nullptr);
  if (error) {
    std::fprintf(stderr, "copy failed: %s\n", brevane::SystemErrorText(error).c_str());
    return 1;
  }
  return 0;
}
