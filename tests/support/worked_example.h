#pragma once
// The small tiles whose CSV is worked out by hand, shared by the tests of every layer.

#include <string>
#include <vector>

#include "tests/support/dem_tiles.h"

namespace quorlin::testing {

// The worked example: bounds south 0, north 1, west 0, east 1.5, limits 0 0 .. 2 1, "+x-y",
// six values; the four written lines are computed by hand from the cell-centre formula (no
// data, -9999., is left out; -999 and a word are written as 0).
inline const std::vector<std::string> kExampleValues = {"12.3", "-9999.", "15", "7.25", "-999", "word"};
inline const std::string kExampleCsv =
    "0.750000000000,0.250000000000,12.30\r\n"
    "0.750000000000,1.250000000000,15.00\r\n"
    "0.250000000000,0.250000000000,7.25\r\n"
    "0.250000000000,1.250000000000,0.00\r\n";

// The worked example in the gml encoding.
inline std::string ExampleTile() { return GmlTile(TileSpec{}, Tuples(kExampleValues)); }

// 2 columns and 1 row over latitude 0..1 and longitude 0..1.5: centres at latitude 0.5,
// longitude 0.375 and 1.125 (worked out by hand); the first cell's value is `first`, the
// second's 2.
inline std::string TwoCellTile(const std::string& first) {
    TileSpec shape;
    shape.high = "1 0";
    return GmlTile(shape, Tuples({first, "2"}));
}
// The CSV of TwoCellTile(first); `first` as it is printed ("1.00").
inline std::string TwoCellCsv(const std::string& first) {
    return "0.500000000000,0.375000000000," + first + "\r\n0.500000000000,1.125000000000,2.00\r\n";
}

}  // namespace quorlin::testing
