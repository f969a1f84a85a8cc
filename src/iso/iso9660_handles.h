#pragma once

// Owning wrappers for libiso9660's handles. Private to src/iso: the library stays out
// of every other module's headers.

#include <cdio/iso9660.h>

#include <memory>

namespace brevane::iso9660 {

struct ImageCloser {
  void operator()(iso9660_t* image) const { iso9660_close(image); }
};
struct StatFree {
  void operator()(iso9660_stat_t* stat) const { iso9660_stat_free(stat); }
};
struct StatListFree {
  void operator()(CdioISO9660FileList_t* list) const { iso9660_filelist_free(list); }
};

using Image = std::unique_ptr<iso9660_t, ImageCloser>;
using Stat = std::unique_ptr<iso9660_stat_t, StatFree>;
using StatList = std::unique_ptr<CdioISO9660FileList_t, StatListFree>;

}  // namespace brevane::iso9660
