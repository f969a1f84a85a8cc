#include "hotfix/decompress.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace brevane {

namespace {

// zlib reads the file through an input buffer of this size, and member data is
// passed over in pieces of the same size: large enough that a big package is not
// slowed by the per-call cost, small enough to keep memory bounded.
constexpr unsigned kBufferSize = 128 * 1024;

}  // namespace

void GzipTarSource::GzClose::operator()(gzFile_s* file) const {
  gzclose(file);
}

GzipTarSource::GzipTarSource(gzFile_s* file) : file_(file), discard_(kBufferSize) {}

int GzipTarSource::Open(const std::string& path, std::unique_ptr<GzipTarSource>& source) {
  errno = 0;
  // "e": the descriptor is not inherited by programs started meanwhile.
  gzFile file = gzopen(path.c_str(), "rbe");
  if (file == nullptr) return errno != 0 ? errno : ENOMEM;
  gzbuffer(file, kBufferSize);
  source.reset(new GzipTarSource(file));
  return 0;
}

int GzipTarSource::readSome(std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (failure_ != 0) return failure_;
  if (ended_ || buffer.empty()) return 0;
  const unsigned want = static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX));
  const int n = gzread(file_.get(), buffer.data(), want);
  if (n < 0 || static_cast<unsigned>(n) < want) {
    // The error is asked first: zlib reports a stream cut short ("unexpected end of
    // file") as an end of file with an error set, and a short read may carry it.
    int code = Z_OK;
    const char* text = gzerror(file_.get(), &code);
    if (n < 0 || code != Z_OK) {
      gzipError_ = text != nullptr && *text != '\0' ? text : "unknown gzip error";
      return failure_ = EIO;
    }
    if (n == 0) ended_ = true;
  }
  got = static_cast<std::size_t>(n);
  position_ += got;
  const z_off64_t consumed = std::max<z_off64_t>(gzoffset64(file_.get()), 0);
  if (position_ > kFreeOutput && position_ / kMaxRatio > static_cast<std::uint64_t>(consumed)) {
    got = 0;
    return failure_ = EFBIG;
  }
  return 0;
}

int GzipTarSource::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (failure_ != 0) return failure_;
  if (offset < position_) return ESPIPE;
  while (position_ < offset) {
    const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(discard_.size(), offset - position_));
    std::size_t skipped = 0;
    if (int error = readSome(std::span(discard_.data(), skip), skipped)) return error;
    if (skipped == 0) return 0;  // the stream ends before the offset
  }
  return readSome(buffer, got);
}

int GzipTarSource::drain() {
  for (;;) {
    std::size_t got = 0;
    if (int error = readSome(discard_, got)) return error;
    if (got == 0) return 0;
  }
}

}  // namespace brevane
