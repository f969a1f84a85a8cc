// format_image IMAGE SIZE [LABEL]: creates a sparse image file of SIZE bytes and
// quick-formats it as a stick (MBR, one NTFS partition at 1 MiB).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/image_file.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/system_error.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IMAGE SIZE [LABEL]\n", argv[0]);
    return 2;
  }
  const std::string image = argv[1];
  std::unique_ptr<brevane::ImageFile> file;
  // SIZE is read in base 10, and text that does not parse gives 0. A nonzero return is an error
  // code.
  if (int error = brevane::ImageFile::Create(image, std::strtoull(argv[2], nullptr, 10), file)) {
    std::fprintf(stderr, "cannot create %s: %s\n", image.c_str(), brevane::SystemErrorText(error).c_str());
    return 1;
  }
  // Releases the image file before the formatter opens it again by path.
  file.reset();
  // Keeps everything up to and including the last '/', so "out/stick.img" gives "out/". With no
  // slash, npos + 1 wraps to 0, the folder is empty, and "." is used.
  const std::string folder = image.substr(0, image.find_last_of('/') + 1);
  brevane::LinuxTargetOpener opener;
  brevane::LinuxFormatter formatter(opener, {folder.empty() ? "." : folder, false, ""});
  bool ok = false;
  // The label defaults to "BENCH". Output text goes to stderr, and only a Finished report sets ok,
  // so the tool fails if no such report arrives.
  formatter.format(image, argc > 3 ? argv[3] : "BENCH",
                   [&](brevane::FormatCommand command, std::uint32_t, const brevane::FormatReport& report) {
                     if (command == brevane::FormatCommand::Output)
                       std::fprintf(stderr, "%s\n", std::string(report.text).c_str());
                     if (command == brevane::FormatCommand::Finished) ok = report.success;
                     return true;
                   });
  return ok ? 0 : 1;
}
