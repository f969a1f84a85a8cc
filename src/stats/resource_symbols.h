#pragma once

#include <span>
#include <string>

namespace brevane {

struct ResourceSymbol {
  int id;
  const char* name;
};

// The program's numbered windows, controls, icons and embedded files share one
// numbering; this is its table of symbolic names, sorted by number.
std::span<const ResourceSymbol> ResourceSymbolTable();

// The symbolic name of an identifier, or its decimal text when it has none.
std::string ResourceSymbolName(int id);

// The standard buttons of a dialog (IDOK, IDCANCEL, IDYES, IDNO). The statistics
// know them by number only, but windows and tests name these controls too.
std::span<const ResourceSymbol> StandardButtonSymbols();

}  // namespace brevane
