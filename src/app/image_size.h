#pragma once

#include <cstdint>
#include <string>

#include "autoconf/configuration.h"
#include "platform/drive_list.h"

namespace brevane {

// The size a new disk image file gets when nobody asked for one: the partition's
// 1 MiB offset, the payload, and the room NTFS needs around it, in whole MiB.
std::uint64_t ImageSizeFor(std::uint64_t payload);

// What a write puts into an image besides the boot files: the ISO, the hotfixes
// and the files the appliances bring (first-time-configuration files, scripts).
// A file that cannot be read counts 0; the capacity check then says what is wrong.
std::uint64_t ImagePayloadBytes(const std::string& isoPath, const Configuration& config);

// The target record of an image file to be made at path with diskSize bytes, as
// the destination list and the capacity check see it.
DriveRecord NewImageTarget(const std::string& path, std::uint64_t diskSize);

}  // namespace brevane
