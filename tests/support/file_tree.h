/*
 * Walks a volume recursively through listDirectory and returns every path as a string, with
 * folders marked by a trailing slash. The whole list is sorted at each level. A failed listing
 * becomes a test failure naming the folder, and the walk carries on with whatever entries it got.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace brevane::test {

// Every path below `dir` of a volume, folders with a trailing '/', sorted.
inline std::vector<std::string> FileTree(FileSystem& fs, const std::string& dir = "") {
  std::vector<std::string> out;
  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(fs.listDirectory(dir, entries), 0) << dir;
  for (const DirectoryEntry& e : entries) {
    const std::string path = JoinPath(dir, e.name);
    out.push_back(e.isDirectory ? path + "/" : path);
    if (e.isDirectory) {
      std::vector<std::string> below = FileTree(fs, path);
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace brevane::test
