#pragma once

#include <filesystem>
#include <span>

#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane::test {

// The services a harness hands to what it runs: a folder of its own holding the
// scratch volume, every box recorded, a clock that moves only when told, and the
// resources of `table`. Harnesses derive from it, so that the services exist
// before anything that takes them.
class ServicesFixture {
 public:
  explicit ServicesFixture(std::span<const EmbeddedResource> table)
      : scratch((std::filesystem::create_directories(dir / "scratch"), dir / "scratch")),
        resources(table),
        services{messages, clock, resources, scratch, dir / "scratch"} {}
  ServicesFixture(const ServicesFixture&) = delete;
  ServicesFixture& operator=(const ServicesFixture&) = delete;

  TempDir dir;
  HostFileSystem scratch;
  RecordingMessages messages;
  FakeClock clock;
  EmbeddedResources resources;
  Services services;
};

}  // namespace brevane::test
