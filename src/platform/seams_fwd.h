#pragma once

// The platform's seams by name, for the headers that only pass them on (as
// <iosfwd> does for the streams).
namespace brevane {

class Clock;
class FileSystem;
class Messages;
class Resources;
class TargetOpener;

}  // namespace brevane
