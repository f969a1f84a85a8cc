#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hotfix/tar_reader.h"

struct gzFile_s;

namespace brevane {

// The bytes a gzip file decompresses to, read front to back with nothing kept on
// disk. Input that is not gzip data reads as it stands, as zlib's gz functions read
// it, so a plain tar passes through. A read further on decompresses and discards the
// bytes in between: that is how the header walk passes over member data. A read
// behind the position fails with ESPIPE.
//
// Decompression stops with EFBIG once the output is both past kFreeOutput and more
// than kMaxRatio times the compressed bytes read: a gzip bomb is refused after a
// bounded amount of work, whether its bytes would be skipped, walked as zero blocks
// or drained for the integrity check.
class GzipTarSource final : public TarSource {
 public:
  // Real packages hold RPMs and scripts, compressed already or nearly so; deflate
  // itself cannot pass about 1032:1, and only long runs of one byte come close. A
  // bound on the output alone would either refuse big real packages or let a small
  // bomb cost minutes; tied to the input it keeps the work near the package's size.
  static constexpr std::uint64_t kFreeOutput = 256ull << 20;
  static constexpr std::uint64_t kMaxRatio = 100;

  // Opens `path` for reading; 0 or an errno value.
  static int Open(const std::string& path, std::unique_ptr<GzipTarSource>& source);

  // 0 or an errno value: EIO when zlib reported an error (see gzipError), EFBIG past
  // the bound above. A failure is final: every later read repeats it.
  int readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) override;

  // Decompresses the rest of the stream, so that a corrupt or cut stream is seen even
  // when the walk stopped before its damage. 0 or an errno value as readAt.
  int drain();

  // zlib's text for the read that failed with EIO ("path: reason"), else empty.
  const std::string& gzipError() const { return gzipError_; }

 private:
  struct GzClose {
    void operator()(gzFile_s* file) const;
  };

  explicit GzipTarSource(gzFile_s* file);
  // One gzread into `buffer`; got is 0 only at the end of the stream.
  int readSome(std::span<std::uint8_t> buffer, std::size_t& got);

  std::unique_ptr<gzFile_s, GzClose> file_;
  std::vector<std::uint8_t> discard_;
  std::uint64_t position_ = 0;
  bool ended_ = false;
  int failure_ = 0;
  std::string gzipError_;
};

}  // namespace brevane
