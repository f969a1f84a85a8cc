#pragma once

#include <string>

namespace brevane {

class Messages;

// Decompresses the gzip file `source` into `target` (created or truncated). Input
// that is not gzip data is copied unchanged, so a plain tar passes through. Shows
// its own warning on the caller's window and returns false on failure; a truncated
// or corrupt stream is a failure, never a shorter success. The warnings name the
// source as `shown` (the source's own path when empty): a file unpacked into a
// private folder is named as the operator knows it.
bool DecompressToFile(Messages& messages, const std::string& source, const std::string& target,
                      const std::string& shown = {});

}  // namespace brevane
