/*
 * Writes a synthetic elevation grid as an XML text file in one of two encodings. WriteTile builds
 * the header, streams one entry per cell in row order and then adds the closing part, all through
 * one string buffer that is emptied into the file as it fills. Each land height is computed from
 * the cell's coordinates and the seed alone: hashed lattice values are interpolated, summed at
 * four scales and printed as metres with two decimals. No state survives between calls, so equal
 * shapes give equal bytes.
 */
#include "bench/tile_generator.h"

#include <cerrno>
#include <cstdio>

#include "common/number_text.h"

namespace quorlin::bench {
namespace {

// Integer-only value noise, so the terrain is the same on every machine and compiler.
std::uint32_t Hash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    // Unsigned arithmetic is deliberate here: the products wrap modulo 2^64, which is well
    // defined, whereas signed overflow would not be.
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL ^ seed;
    // The shifts fold high bits into the low ones, which matters because Noise keeps only the low
    // 16 bits of the result.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

// Bilinear interpolation of lattice values in [0, 65535] on a lattice of `cell` cells.
std::int64_t Noise(std::int64_t x, std::int64_t y, std::int64_t cell, std::uint32_t seed) {
    // Expects x and y not negative and cell above zero, since division truncates toward zero. With
    // cell 400, x = 500 gives ix = 1 and fx = 100, so the left lattice value weighs 300 and the
    // right one 100.
    const std::int64_t ix = x / cell;
    const std::int64_t iy = y / cell;
    const std::int64_t fx = x % cell;
    const std::int64_t fy = y % cell;
    const std::int64_t v00 = Hash(ix, iy, seed) & 0xFFFF;
    const std::int64_t v10 = Hash(ix + 1, iy, seed) & 0xFFFF;
    const std::int64_t v01 = Hash(ix, iy + 1, seed) & 0xFFFF;
    const std::int64_t v11 = Hash(ix + 1, iy + 1, seed) & 0xFFFF;
    const std::int64_t top = v00 * (cell - fx) + v10 * fx;
    const std::int64_t bottom = v01 * (cell - fx) + v11 * fx;
    // The weights sum to cell * cell, so dividing once at the end keeps the result within 0 to
    // 65535 and rounds only once.
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

// Elevation in centimetres: hills of a few hundred metres with finer relief on top.
std::int64_t ElevationCm(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    std::int64_t cm = 1500;
    // Each layer multiplies before dividing by 65536, as the reverse order would always give zero.
    // The layers add at most 89998, 14999, 899 and 59, so heights run from 1500 to 107455 cm, that
    // is 15.00 to 1074.55 m.
    cm += Noise(x, y, 400, seed) * 90000 / 65536;
    // A different seed per layer keeps the lattices from sharing corner values, for example at the
    // origin.
    cm += Noise(x, y, 97, seed + 1) * 15000 / 65536;
    cm += Noise(x, y, 13, seed + 2) * 900 / 65536;
    cm += Noise(x, y, 3, seed + 3) * 60 / 65536;
    return cm;
}

void AppendCentimetres(std::string& out, std::int64_t cm) {
    // The sign is written separately because the whole part may be zero: -5 has to become "-0.05",
    // and -5 / 100 alone would lose the minus.
    if (cm < 0) {
        out.push_back('-');
        cm = -cm;
    }
    out += FormatInt(cm / 100);
    out.push_back('.');
    out.push_back(static_cast<char>('0' + (cm / 10) % 10));
    out.push_back(static_cast<char>('0' + cm % 10));
}

// The two halves of "latitude longitude".
void SplitCorner(const std::string& corner, std::string& latitude, std::string& longitude) {
    // Without a blank, the whole text becomes the latitude and the longitude is empty.
    const std::size_t blank = corner.find(' ');
    latitude = corner.substr(0, blank);
    longitude = blank == std::string::npos ? std::string() : corner.substr(blank + 1);
}

}  // namespace

Status WriteTile(const std::string& path, const TileShape& shape, TileFacts& facts) {
    // Binary mode keeps the line ends exactly as built, so facts.bytes matches the file on every
    // platform.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return Status::Failure("cannot create " + path + ": " + SystemErrorText(errno));
    // Reset only once the file is open; if opening fails, the caller's facts stay untouched.
    facts = TileFacts{};
    std::string out;
    out.reserve(1 << 20);
    bool ok = true;
    auto flush = [&] {
        // A short write is remembered in ok and reported at the end. The byte count grows
        // regardless, so it is meaningful only when WriteTile succeeds.
        if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) ok = false;
        facts.bytes += out.size();
        out.clear();
    };

    // Grid limits are inclusive indices, hence the minus one: 1125 columns and 750 rows give "1124
    // 749".
    const std::string high = FormatInt(shape.columns - 1) + " " + FormatInt(shape.rows - 1);
    const std::string start = FormatInt(shape.startX) + " " + FormatInt(shape.startY);
    if (shape.jps) {
        std::string south, west, north, east;
        SplitCorner(shape.lowerCorner, south, west);
        SplitCorner(shape.upperCorner, north, east);
        // This branch's own literals are plain ASCII, which is why they suit the declared encoding
        // without conversion.
        out += "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n";
        out += "<jps:DEM>\n";
        out += " <jps:description>synthetic benchmark tile made for quorlin2 (not survey data)</jps:description>\n";
        out += " <jps:mesh>" + shape.mesh + "</jps:mesh>\n";
        out += std::string(" <jps:referenceSystem>") + (shape.jgd ? "fguuid:jgd2000.bl" : "tokyo97.bl") +
               "</jps:referenceSystem>\n";
        out += " <jps:westBoundLongitude>" + west + "</jps:westBoundLongitude>\n";
        out += " <jps:eastBoundLongitude>" + east + "</jps:eastBoundLongitude>\n";
        out += " <jps:southBoundLatitude>" + south + "</jps:southBoundLatitude>\n";
        out += " <jps:northBoundLatitude>" + north + "</jps:northBoundLatitude>\n";
        out += " <jps:low>\n  <jps:coordValues>0 0</jps:coordValues>\n </jps:low>\n";
        out += " <jps:high>\n  <jps:coordValues>" + high + "</jps:coordValues>\n </jps:high>\n";
        out += " <jps:scanDirection>" + shape.xOrder + " " + shape.yOrder + "</jps:scanDirection>\n";
        out += "<jps:startSequence>\n  <jps:coordValues>" + start + "</jps:coordValues>\n";
    } else {
        // The Japanese literals written for this encoding must be compiled to UTF-8 bytes to agree
        // with this declaration.
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
        out += "<Dataset \r\n";
        out += "\txmlns:gml=\"http://www.opengis.net/gml/3.2\" \r\n";
        out += "\txmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" \r\n";
        out += "\txmlns:xlink=\"http://www.w3.org/1999/xlink\" \r\n";
        out += "\tgml:id=\"Dataset1\">\r\n";
        out += "\t<gml:description>synthetic benchmark tile made for quorlin2 (not survey data)</gml:description>\r\n";
        out += "\t<gml:name>quorlin2 benchmark DEM</gml:name>\r\n\t\r\n";
        out += "\t<DEM gml:id=\"DEM001\">\r\n";
        out += "\t\t<fid>bench-" + shape.mesh + "</fid>\r\n";
        out += "\t\t<type>" + shape.type + "</type>\r\n";
        out += "\t\t<mesh>" + shape.mesh + "</mesh>\r\n";
        out += "\t\t<coverage gml:id=\"DEM001-3\">\r\n\t\t\t<gml:boundedBy>\r\n";
        out += std::string("\t\t\t\t<gml:Envelope srsName=\"") + (shape.jgd ? "fguuid:jgd2011.bl" : "fguuid:tokyo.bl") +
               "\">\r\n";
        out += "\t\t\t\t\t<gml:lowerCorner>" + shape.lowerCorner + "</gml:lowerCorner>\r\n";
        out += "\t\t\t\t\t<gml:upperCorner>" + shape.upperCorner + "</gml:upperCorner>\r\n";
        out += "\t\t\t\t</gml:Envelope>\r\n\t\t\t</gml:boundedBy>\r\n";
        out += "\t\t\t<gml:gridDomain>\r\n\t\t\t\t<gml:Grid dimension=\"2\" gml:id=\"DEM001-4\">\r\n";
        out += "\t\t\t\t\t<gml:limits>\r\n\t\t\t\t\t\t<gml:GridEnvelope>\r\n";
        out += "\t\t\t\t\t\t\t<gml:low>0 0</gml:low>\r\n";
        out += "\t\t\t\t\t\t\t<gml:high>" + high + "</gml:high>\r\n";
        out += "\t\t\t\t\t\t</gml:GridEnvelope>\r\n\t\t\t\t\t</gml:limits>\r\n";
        out += "\t\t\t\t\t<gml:axisLabels>x y</gml:axisLabels>\r\n\t\t\t\t</gml:Grid>\r\n\t\t\t</gml:gridDomain>\r\n";
        out += "\t\t\t<gml:rangeSet>\r\n\t\t\t\t<gml:DataBlock>\r\n\t\t\t\t\t<gml:rangeParameters>\r\n";
        out += "\t\t\t\t\t\t<gml:QuantityList uom=\"DEM構成点\"></gml:QuantityList>\r\n";
        out += "\t\t\t\t\t</gml:rangeParameters>\r\n\r\n<gml:tupleList>\r\n";
    }

    // a lake: an ellipse over about 3 % of the tile
    const std::int64_t cx = shape.columns * 3 / 10;
    const std::int64_t cy = shape.rows * 6 / 10;
    // The added one keeps both radii above zero on tiny tiles; with two zero radii the test below
    // would hold for every cell.
    const std::int64_t ax = shape.columns * 12 / 100 + 1;
    const std::int64_t ay = shape.rows * 8 / 100 + 1;
    // the cells from the start point on, in the file's order
    for (std::int64_t y = shape.startY; y < shape.rows; ++y) {
        // Only the first written row begins at startX. With a start point of 3, 2, rows 0 and 1
        // are left out, row 2 begins at column 3 and row 3 at column 0.
        for (std::int64_t x = y == shape.startY ? shape.startX : 0; x < shape.columns; ++x) {
            const std::int64_t dx = x - cx;
            const std::int64_t dy = y - cy;
            ++facts.cells;
            // The ellipse equation multiplied through by both squared radii, so it needs no
            // division or floating point. Cells exactly on the rim count as lake.
            const bool lake = dx * dx * ay * ay + dy * dy * ax * ax <= ax * ax * ay * ay;
            if (lake) ++facts.noDataCells;
            if (shape.jps) {
                out += "  <alti>";
                if (lake) {
                    out += "-9999.";
                } else {
                    AppendCentimetres(out, ElevationCm(x, y, shape.seed));
                }
                out += "</alti>\n";
                continue;
            }
            if (lake) {
                out += "内水面,-9999.\r\n";
                continue;
            }
            out += "地表面,";
            AppendCentimetres(out, ElevationCm(x, y, shape.seed));
            out += "\r\n";
        }
        // Checked once per row, so the buffer can pass the limit by up to a row; the string then
        // simply grows.
        if (out.size() >= (1 << 20) - 4096) flush();
    }

    if (shape.jps) {
        out += "</jps:DEM>\n";
    } else {
        out += "</gml:tupleList>\r\n\r\n";
        out += "\t\t\t\t</gml:DataBlock>\r\n\t\t\t</gml:rangeSet>\r\n";
        out += "\t\t\t<gml:coverageFunction>\r\n\t\t\t\t<gml:GridFunction>\r\n";
        // The order names are only labels: the loop above runs the same way whatever they say.
        out +=
            "\t\t\t\t\t<gml:sequenceRule order=\"" + shape.xOrder + shape.yOrder + "\">Linear</gml:sequenceRule>\r\n";
        out += "\t\t\t\t\t<gml:startPoint>" + start + "</gml:startPoint>\r\n";
        out += "\t\t\t\t</gml:GridFunction>\r\n\t\t\t</gml:coverageFunction>\r\n";
        out += "\t\t</coverage>\r\n\t</DEM>\r\n</Dataset>\r\n";
    }
    // Writes what remains below the threshold, including the closing tags, and must come before
    // the file is closed.
    flush();
    // Closing pushes out the C library's own buffer, so a full disk may show up only here.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) return Status::Failure("cannot write " + path);
    return Status::Success();
}

}  // namespace quorlin::bench
