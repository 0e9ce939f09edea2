#pragma once
// The inputs of one command line, with folders expanded into the tiles and archives below them.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/archive_input.h"

namespace quorlin {

enum class InputKind {
    DemFile,        // one DEM XML file
    Archive,        // a ZIP archive of DEM files (name ending in "zip" or "ZIP")
    StandardInput,  // "-": one DEM XML file on standard input, its CSV on standard output
    ArchiveEntry,   // one top-level entry of an archive (a DEM member or a nested archive)
};

struct InputItem {
    std::string path;
    InputKind kind = InputKind::DemFile;
    std::uint64_t size = 0;  // bytes on disk, 0 when unknown
    ArchiveEntry entry;      // which entry of the archive at path, for InputKind::ArchiveEntry
};

struct InputFailure {
    std::string path;
    std::string reason;
};

// Expands the given inputs in order. A folder stands for every file below it whose name ends
// in ".xml", ".XML", ".zip" or ".ZIP", in a stable order: the entries of each folder sorted by
// their names' bytes, a subfolder's files where the subfolder stands. Folders reached through
// a symbolic link are not entered, so a link back up cannot loop. Any other argument is taken
// as it stands, also when it names nothing (its conversion then fails with the reason). A
// folder that cannot be read goes to `failures`.
void ExpandInputs(const std::vector<std::string>& args, std::vector<InputItem>& items,
                  std::vector<InputFailure>& failures);

}  // namespace quorlin
