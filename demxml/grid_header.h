#pragma once
// The header of a DEM file: where the grid lies, its index range, the order in which its
// values are listed, and the grid position of the first value. Each reader rescans the input
// from its first line and branches on the input's encoding; a reader that does not find its
// element leaves its fields exactly as they were and reads to the end of the file.

#include <cstdint>
#include <string>

namespace quorlin {

class DemInputFile;

struct GridHeader {
    double westBoundLongitude = 0.0;   // degrees
    double eastBoundLongitude = 0.0;   // degrees
    double southBoundLatitude = 0.0;   // degrees
    double northBoundLatitude = 0.0;   // degrees
    // In every grid pair the first number is the column x (along the longitude), the second
    // the row y (along the latitude).
    std::int32_t lowX = 0;
    std::int32_t lowY = 0;
    std::int32_t highX = 0;
    std::int32_t highY = 0;
    std::int32_t startX = 0;
    std::int32_t startY = 0;
    // "-x" and "-y" list the values from the east and the north edge; anything else, the
    // empty string included, from the west and the south edge
    std::string xOrder;
    std::string yOrder;
};

// Fills the four bounds. True when all four were found (the scan then stops); a bound met
// again before that is overwritten by the later line.
bool ReadBounds(DemInputFile& input, GridHeader& header);

// Reads the low limit (selectLow) or the high limit into x, y. True when found.
bool ReadGridLimit(DemInputFile& input, bool selectLow, std::int32_t& x, std::int32_t& y);

// Reads the scan order of the two axes as text. True when an order was taken.
bool ReadSequenceRule(DemInputFile& input, std::string& xOrder, std::string& yOrder);

// Reads the grid position of the first value. True when found.
bool ReadStartPoint(DemInputFile& input, std::int32_t& x, std::int32_t& y);

}  // namespace quorlin
