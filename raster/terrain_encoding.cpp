/*
 * Turns an elevation in metres into a 24-bit integer code and that code into three colour bytes,
 * and back again. Encoder and decoder share one byte order, red highest, and the limit functions
 * repeat the offsets and steps of the encoder, so all of them have to change together. Nothing
 * here keeps state, so several threads may encode at once. In each switch the gsi case breaks out
 * to the code after it, which also serves a value outside the enumeration.
 */
#include "raster/terrain_encoding.h"

#include <cmath>
#include <string>

#include "common/message_catalogue.h"
#include "common/number_text.h"

namespace quorlin {
namespace {

// 2^24, the number of values three bytes can hold; the largest code is one less, 16777215.
constexpr std::int64_t kCodes = 1 << 24;
constexpr std::int64_t kGsiNoData = 1 << 23;

// Expects a code from 0 to kCodes - 1. Code 100000, which is 0 m in mapbox, splits into (1, 134,
// 160).
TerrainColour ColourOf(std::int64_t code) {
    return TerrainColour{static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>((code >> 8) & 0xff),
                         static_cast<std::uint8_t>(code & 0xff)};
}

std::int64_t CodeOf(TerrainColour colour) {
    return (static_cast<std::int64_t>(colour.red) << 16) | (static_cast<std::int64_t>(colour.green) << 8) | colour.blue;
}

}  // namespace

const char* TerrainEncodingName(TerrainEncoding encoding) {
    switch (encoding) {
        case TerrainEncoding::Mapbox:
            return "mapbox";
        case TerrainEncoding::Terrarium:
            return "terrarium";
        case TerrainEncoding::Gsi:
            break;
    }
    return "gsi";
}

double TerrainEncodingStep(TerrainEncoding encoding) {
    switch (encoding) {
        case TerrainEncoding::Mapbox:
            return 0.1;
        case TerrainEncoding::Terrarium:
            return 1.0 / 256.0;
        case TerrainEncoding::Gsi:
            break;
    }
    return 0.01;
}

double LowestEncodedElevation(TerrainEncoding encoding) {
    switch (encoding) {
        case TerrainEncoding::Mapbox:
            return -10000.0;
        case TerrainEncoding::Terrarium:
            return -32768.0;
        case TerrainEncoding::Gsi:
            break;
    }
    // 2^23 itself is no data
    return static_cast<double>(-(kGsiNoData - 1)) * 0.01;
}

double HighestEncodedElevation(TerrainEncoding encoding) {
    switch (encoding) {
        case TerrainEncoding::Mapbox:
            // 1677721.5 less 10000, so 1667721.5 m.
            return -10000.0 + static_cast<double>(kCodes - 1) * 0.1;
        case TerrainEncoding::Terrarium:
            return static_cast<double>(kCodes - 1) / 256.0 - 32768.0;
        case TerrainEncoding::Gsi:
            break;
    }
    return static_cast<double>(kGsiNoData - 1) * 0.01;
}

std::optional<TerrainColour> EncodeElevation(TerrainEncoding encoding, double metres) {
    if (!std::isfinite(metres)) return std::nullopt;
    // the code is rounded, never truncated: truncation moves every negative elevation up
    switch (encoding) {
        case TerrainEncoding::Mapbox: {
            // The range is checked after rounding, so an elevation less than half a step too low
            // still gets code 0: -10000.04 m gives about -0.4, which rounds to negative zero and
            // passes.
            const double code = std::round((metres + 10000.0) * 10.0);
            if (code < 0.0 || code > static_cast<double>(kCodes - 1)) return std::nullopt;
            return ColourOf(static_cast<std::int64_t>(code));
        }
        case TerrainEncoding::Terrarium: {
            const double code = std::round((metres + 32768.0) * 256.0);
            if (code < 0.0 || code > static_cast<double>(kCodes - 1)) return std::nullopt;
            return ColourOf(static_cast<std::int64_t>(code));
        }
        case TerrainEncoding::Gsi:
            break;
    }
    // Negative values wrap as 24-bit two's complement: -0.01 m gives -1, then 16777215, the colour
    // (255, 255, 255). Limiting the magnitude keeps out -2^23, which would land on the no-data
    // code.
    const double hundredths = std::round(metres * 100.0);
    if (std::fabs(hundredths) > static_cast<double>(kGsiNoData - 1)) return std::nullopt;
    const auto value = static_cast<std::int64_t>(hundredths);
    return ColourOf(value < 0 ? value + kCodes : value);
}

std::optional<double> DecodeElevation(TerrainEncoding encoding, TerrainColour colour) {
    const std::int64_t code = CodeOf(colour);
    switch (encoding) {
        case TerrainEncoding::Mapbox:
            return -10000.0 + static_cast<double>(code) * 0.1;
        case TerrainEncoding::Terrarium:
            // Red counts 256 m, green whole metres and blue 256ths, so (128, 0, 0) gives 32768 -
            // 32768, or 0 m.
            return static_cast<double>(colour.red) * 256.0 + static_cast<double>(colour.green) +
                   static_cast<double>(colour.blue) / 256.0 - 32768.0;
        case TerrainEncoding::Gsi:
            break;
    }
    // The marker has to be caught first, as the line below would turn it into -83886.08 m.
    if (code == kGsiNoData) return std::nullopt;
    return static_cast<double>(code < kGsiNoData ? code : code - kCodes) * 0.01;
}

std::string OutOfEncodingReason(TerrainEncoding encoding, double metres) {
    std::string value;
    AppendFixed(value, metres, 2);
    std::string lowest;
    AppendFixed(lowest, LowestEncodedElevation(encoding), 2);
    std::string highest;
    AppendFixed(highest, HighestEncodedElevation(encoding), 2);
    return Format(Tr("elevation {0} m cannot be held by the {1} encoding, which holds {2} m to {3} m"), value,
                  TerrainEncodingName(encoding), lowest, highest);
}

}  // namespace quorlin
