// What the Windows host reads from a plug-in file before it hands the file to
// the loader: the loader trusts the headers, so a file whose headers or import
// table point outside it must be refused here, with a message.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sim {

struct ImportedLibrary {
    std::string name;
    std::vector<std::string> functions;  // imported by name
    std::vector<unsigned> ordinals;      // imported by number
};

// Far above any real module's imports; with the bound on a name, what the
// walk of an import table reads stays small whatever the file holds. A name
// decorated by MSVC's rules is at most 4096 bytes (a longer one is hashed).
constexpr std::size_t maxImportEntries = 100000;  // DLLs and functions
constexpr std::size_t maxImportNameBytes = 4096;

// Reads the file's headers, sections and import table, each looked up inside
// the file only, and only they are read. Returns why the file cannot be
// loaded, or an empty text and its imports.
std::string readImports(const std::wstring& path, std::vector<ImportedLibrary>& imports);
// The same of a file held open (a HANDLE with read access).
std::string readImports(void* file, std::vector<ImportedLibrary>& imports);

}  // namespace sim
