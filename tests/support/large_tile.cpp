/*
 * Writes a tile of a chosen size by having GmlTile make an empty one, cutting it just after the
 * opening of its tuple list and streaming generated values through the gap. CountLineFeeds reads a
 * large file back in blocks of 1 MiB, so neither function holds a whole large file.
 */
#include "tests/support/large_tile.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/support/dem_tiles.h"

namespace quorlin::testing {

std::uint64_t WriteLargeGmlTile(const std::string& path, int columns, int rows) {
    TileSpec shape;
    // The high corner is the last cell's index: 3000 x 2000 cells give "2999 1999".
    shape.high = std::to_string(columns - 1) + " " + std::to_string(rows - 1);
    // the tile around an empty tuple list, the values go between
    const std::string empty = GmlTile(shape, {});
    const std::string opening = "<gml:tupleList>\r\n";
    const std::size_t split = empty.find(opening) + opening.size();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    std::uint64_t size = 0;
    std::string block = empty.substr(0, split);
    const auto flush = [&] {
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
            std::fclose(file);
            throw std::runtime_error("cannot write " + path);
        }
        size += block.size();
        block.clear();
    };
    // Widened before the multiplication, so the product is not limited to int.
    const long long cells = static_cast<long long>(columns) * rows;
    for (long long i = 0; i < cells; ++i) {
        block += "地表面,";
        // The whole part repeats every 2311 cells and the decimal every 10: cell 2311 gets 100.1.
        block += std::to_string(100 + i % 2311);
        block += '.';
        block += static_cast<char>('0' + i % 10);
        block += "\r\n";
        if (block.size() >= 1 << 20) flush();
    }
    block += empty.substr(split);
    flush();
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
    return size;
}

std::uint64_t CountLineFeeds(const std::string& path, char& lastByte) {
    lastByte = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    std::uint64_t count = 0;
    std::string block(1 << 20, '\0');
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        count += static_cast<std::uint64_t>(std::count(block.begin(), block.begin() + static_cast<long>(got), '\n'));
        lastByte = block[got - 1];
    }
    std::fclose(file);
    return count;
}

}  // namespace quorlin::testing
