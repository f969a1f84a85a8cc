/*
 * Builds the drive combo box's line from a record's root, vendor and product.
 */
#include "platform/drive_list.h"

namespace brevane {

std::string DriveComboText(const DriveRecord& record) {
  return record.root + "    (" + record.vendor + " " + record.product + ")";
}

}  // namespace brevane
