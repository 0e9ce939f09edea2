#pragma once
// The header of a DEM file: where the grid lies, its index range, the order in which its
// values are listed, and the grid position of the first value. ScanHeader (header_scan.h)
// fills it; a field whose element is not found keeps its value.

#include <cstdint>
#include <string>

namespace quorlin {

struct GridHeader {
    double westBoundLongitude = 0.0;  // degrees
    double eastBoundLongitude = 0.0;  // degrees
    double southBoundLatitude = 0.0;  // degrees
    double northBoundLatitude = 0.0;  // degrees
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

    bool operator==(const GridHeader&) const = default;
};

}  // namespace quorlin
