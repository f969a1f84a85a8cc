// ntfs_copy_in IMAGE SOURCE NAME: copies a host file into the NTFS volume of a
// formatted image file, the path the ISO takes onto a stick.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/linux/linux_targets.h"
#include "platform/system_error.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IMAGE SOURCE NAME\n", argv[0]);
    return 2;
  }
  brevane::LinuxTargetOpener opener;
  std::unique_ptr<brevane::Target> target;
  std::string why;
  if (opener.open(argv[1], target, why) != 0) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  brevane::FileSystem* volume = nullptr;
  int error = target->volume(volume);
  if (!error) error = volume->copyIn(argv[2], argv[3], nullptr);
  if (int closed = target->closeVolume(); !error) error = closed;
  if (error) {
    std::fprintf(stderr, "copy failed: %s\n", brevane::SystemErrorText(error).c_str());
    return 1;
  }
  return 0;
}
