#pragma once
// Elevations packed into the red, green and blue bytes of a terrain image, by the three rules
// web maps read:
//   mapbox     h = -10000 + (R*65536 + G*256 + B) * 0.1
//   terrarium  h = R*256 + G + B/256 - 32768
//   gsi        x = R*65536 + G*256 + B; h = 0.01*x below 2^23, 0.01*(x - 2^24) above it, and
//              x = 2^23, the colour (128, 0, 0), is no data
// Each code is the nearest one to the elevation, so a decoded value is within half a step of
// it, below 0 m too; an elevation no code holds is refused, never wrapped into another.

#include <cstdint>
#include <optional>

#include "batch/batch_options.h"

namespace quorlin {

struct TerrainColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

inline constexpr TerrainColour kGsiNoDataColour{128, 0, 0};

// "mapbox", "terrarium", "gsi"
const char* TerrainEncodingName(TerrainEncoding encoding);
// Metres between neighbouring codes: 0.1, 1/256, 0.01.
double TerrainEncodingStep(TerrainEncoding encoding);
// The lowest and highest elevations the encoding holds, metres.
double LowestEncodedElevation(TerrainEncoding encoding);
double HighestEncodedElevation(TerrainEncoding encoding);

// The colour of `metres`, or none when the encoding cannot hold it.
std::optional<TerrainColour> EncodeElevation(TerrainEncoding encoding, double metres);
// The elevation a colour holds; none for gsi's no-data colour.
std::optional<double> DecodeElevation(TerrainEncoding encoding, TerrainColour colour);

// The reason an elevation is refused: "elevation {0} m cannot be held by the {1} encoding ...".
std::string OutOfEncodingReason(TerrainEncoding encoding, double metres);

}  // namespace quorlin
