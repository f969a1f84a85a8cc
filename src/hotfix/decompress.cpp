#include "hotfix/decompress.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/unique_fd.h"

namespace brevane {

namespace {

// zlib reads the file through an input buffer of this size and we take its output in
// pieces of the same size: large enough that a big package is not slowed by the
// per-call cost, small enough to keep memory bounded.
constexpr unsigned kBufferSize = 128 * 1024;

struct GzClose {
  void operator()(gzFile_s* file) const { gzclose(file); }
};
using GzReader = std::unique_ptr<gzFile_s, GzClose>;

int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

bool DecompressToFile(Messages& messages, const std::string& source, const std::string& target,
                      const std::string& shownSource) {
  const std::string& shown = shownSource.empty() ? source : shownSource;
  errno = 0;
  // "e": the descriptor is not inherited by programs started meanwhile.
  GzReader in(gzopen(source.c_str(), "rbe"));
  if (!in) {
    ShowProgramWarning(messages, "Fail to extract '" + shown + "': " + SystemErrorText(errno));
    return false;
  }
  gzbuffer(in.get(), kBufferSize);
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!out) {
    ShowProgramWarning(messages, "Fail to open '" + target + "': " + SystemErrorText(errno));
    return false;
  }

  std::vector<std::uint8_t> buffer(kBufferSize);
  for (;;) {
    const int n = gzread(in.get(), buffer.data(), kBufferSize);
    if (n > 0) {
      if (int error = WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n))) {
        ShowProgramWarning(messages, "Error: " + SystemErrorText(error));
        return false;
      }
      if (static_cast<unsigned>(n) == kBufferSize) continue;
    }
    // The error is asked first: zlib also reports the end of the file after a stream
    // that was cut short ("unexpected end of file").
    int code = Z_OK;
    const char* text = gzerror(in.get(), &code);
    if (n < 0 || code != Z_OK) {
      // zlib's text starts with the path it was opened with.
      std::string error = text ? text : "";
      if (error.starts_with(source + ": ")) error.replace(0, source.size(), shown);
      ShowProgramWarning(messages, "Error: " + error);
      return false;
    }
    // Without an error, a read that returned nothing means the end.
    if (n == 0 || gzeof(in.get())) break;
  }
  if (out.close() != 0) {
    ShowProgramWarning(messages, "Error: " + SystemErrorText(errno));
    return false;
  }
  return true;
}

}  // namespace brevane
