#pragma once

#include <string>
#include <string_view>

namespace brevane {

// The program's texts are 8-bit: release names and labels read from an image,
// values typed into a window or read back from a package, paths. Wherever such a
// text leaves the program as text (a volume label, a file, JSON) it becomes UTF-8
// here: valid UTF-8 sequences stay as they are, and every other byte is read as the
// Windows-1252 character of its value (0xE9 "é", 0x80 "€"; the five bytes that code
// page leaves undefined stand for the control characters U+0081, U+008D, ...).
// Bytes are judged one sequence at a time, so a UTF-8 path joined to a Windows-1252
// release name comes out right as a whole.
std::string ToUtf8(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// A text of several lines as one ("message: system text"): blank lines and the
// lines' leading blanks go, and a line that ends in ':' or '.' is followed by a
// blank only.
std::string OneLine(std::string_view text);

}  // namespace brevane
