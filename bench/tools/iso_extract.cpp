// iso_extract ISO DEST_FOLDER: extracts a whole image into a host folder through
// IsoExtractAll, as the diagnostics image is put on a stick.
#include <sys/stat.h>

#include <cstdio>

#include "iso/iso_access.h"
#include "platform/host_file_system.h"
#include "platform/system_error.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ISO DEST_FOLDER\n", argv[0]);
    return 2;
  }
  ::mkdir(argv[2], 0755);
  brevane::HostFileSystem fs(argv[2]);
  int error = brevane::IsoExtractAll(argv[1], fs, "", nullptr);
  if (error) {
    std::fprintf(stderr, "ISO extract failed.\n%s\n", brevane::SystemErrorText(error).c_str());
    return 1;
  }
  return 0;
}
