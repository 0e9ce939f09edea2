#pragma once
// A large "gml:" tile on disk, such as a 3000 x 2000 one that takes seconds to convert, for
// tests that must act while a conversion is under way; and a count of a large CSV's lines.

#include <cstdint>
#include <string>

namespace quorlin::testing {

// Writes a tile of `columns` x `rows` cells to `path`, every cell with a value (none is
// no-data), in the layout of the real files, without holding it in memory; its size in bytes.
// Throws when it cannot be written.
std::uint64_t WriteLargeGmlTile(const std::string& path, int columns, int rows);

// The line feeds in the file at `path`, read in blocks; `lastByte` is its last byte (0 when
// it is empty or cannot be read).
std::uint64_t CountLineFeeds(const std::string& path, char& lastByte);

}  // namespace quorlin::testing
