#include "writer/bootloader/patch_loader.h"

#include <algorithm>
#include <ostream>

#include "writer/bootloader/little_endian.h"

namespace brevane {

namespace {

// Offsets in the patch area.
constexpr std::size_t kDataSectors = 8;
constexpr std::size_t kAdvSectors = 10;
constexpr std::size_t kWords = 12;
constexpr std::size_t kChecksum = 16;
constexpr std::size_t kExtendedOffset = 22;
constexpr std::size_t kPatchAreaSize = 24;

// Words of the extended patch area.
enum ExtendedWord {
  kAdvPointers = 0,
  kExtentTable = 5,
  kExtentSlots = 6,
  kFirstSectorLow = 7,
  kFirstSectorHigh = 8,
  kExtendedWords = 10,
};

constexpr std::size_t kExtentSize = 10;  // first sector (64-bit), sector count (16-bit)
// The loader reads one extent in one BIOS transfer, which must stay below 64 KiB.
constexpr std::uint64_t kMaxExtentSectors = 65535 / kSectorSize;

bool Fits(std::size_t offset, std::size_t length, std::size_t size) {
  return offset <= size && length <= size - offset;
}

void BuildError(std::ostream& diag) {
  diag << "Insufficient extent space, build error!\n";
}

}  // namespace

LoaderImage MakeLoaderImage(const SyslinuxImages& images) {
  LoaderImage loader;
  loader.file.assign(images.loader.begin(), images.loader.end());
  loader.file.insert(loader.file.end(), images.adv.begin(), images.adv.end());
  loader.dataSectors = images.loader.size() / kSectorSize;
  std::copy_n(images.bootSector.begin(), std::min(images.bootSector.size(), loader.bootSector.size()),
              loader.bootSector.begin());
  return loader;
}

long PatchLoader(LoaderImage& loader, std::span<const std::uint64_t> sectors, std::ostream& diag) {
  const std::size_t needed = loader.listLength();
  if (loader.dataSectors == 0 || sectors.size() < needed) return -1;
  std::span<std::uint8_t> image(loader.file);
  const std::size_t imageBytes = loader.dataSectors * kSectorSize;
  if (image.size() < imageBytes) return -1;
  image = image.first(imageBytes);

  std::size_t patch = 0;
  while (patch + kPatchAreaSize <= image.size() && le::Get32(image, patch) != kPatchAreaMagic) patch += 4;
  if (patch + kPatchAreaSize > image.size()) {
    BuildError(diag);
    return -1;
  }
  const std::size_t extended = le::Get16(image, patch + kExtendedOffset);
  if (!Fits(extended, kExtendedWords * 2, image.size())) {
    BuildError(diag);
    return -1;
  }
  auto word = [&](ExtendedWord w) -> std::size_t { return le::Get16(image, extended + 2 * w); };

  // An image whose patch fields point outside itself or its boot sector is not one this
  // installer can patch; refuse instead of writing past the copies.
  const std::size_t slots = word(kExtentSlots);
  if (!Fits(word(kFirstSectorLow), 4, 512) || !Fits(word(kFirstSectorHigh), 4, 512) ||
      !Fits(word(kAdvPointers), 16, image.size()) || slots < needed ||
      !Fits(word(kExtentTable), slots * kExtentSize, image.size())) {
    BuildError(diag);
    return -1;
  }

  le::Put32(loader.bootSector, word(kFirstSectorLow), static_cast<std::uint32_t>(sectors[0]));
  le::Put32(loader.bootSector, word(kFirstSectorHigh), static_cast<std::uint32_t>(sectors[0] >> 32));

  le::Put16(image, patch + kDataSectors, static_cast<std::uint16_t>(loader.dataSectors));
  le::Put16(image, patch + kAdvSectors, 2);
  le::Put32(image, patch + kWords, static_cast<std::uint32_t>(loader.checksumWords()));

  // The boot sector loads the first sector; the loader then reads the rest through its
  // extent table, one extent per run of consecutive sectors.
  std::span<std::uint8_t> table = image.subspan(word(kExtentTable), slots * kExtentSize);
  std::fill(table.begin(), table.end(), 0);
  std::size_t extent = 0;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  auto close = [&] {
    if (length == 0) return;
    le::Put64(table, extent * kExtentSize, start);
    le::Put16(table, extent * kExtentSize + 8, static_cast<std::uint16_t>(length));
    ++extent;
  };
  for (std::size_t i = 1; i < loader.dataSectors; ++i) {
    if (length > 0 && sectors[i] == start + length && length < kMaxExtentSectors) {
      ++length;
    } else {
      close();
      start = sectors[i];
      length = 1;
    }
  }
  close();

  le::Put64(image, word(kAdvPointers), sectors[loader.dataSectors]);
  le::Put64(image, word(kAdvPointers) + 8, sectors[loader.dataSectors + 1]);

  // The loader checks its own words: they must add up to the magic.
  le::Put32(image, patch + kChecksum, 0);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < loader.checksumWords(); ++i) sum += le::Get32(image, i * 4);
  le::Put32(image, patch + kChecksum, kPatchAreaMagic - sum);
  return static_cast<long>(loader.file.size());
}

}  // namespace brevane
