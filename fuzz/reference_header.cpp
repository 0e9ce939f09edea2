/*
 * Pulls the header values of a DEM text out by line scans, one value or group per function, for
 * the gml and jps encodings. The schema, found by DetectSchema or forced by the caller, picks the
 * tags looked for; with SchemaUnknown the header readers run to the end and return false. Each
 * function rewinds the shared input first, so they can be called in any order, at the cost of one
 * pass each. Results go straight into the caller's variables, and true means that the whole value
 * was found.
 */
#include "fuzz/reference_header.h"

#include <string_view>

#include "common/number_text.h"
#include "demxml/line_reader.h"
#include "demxml/tag_scan.h"

namespace quorlin {
namespace {

// A "jps:" grid pair: once armed by its marker, the first later "<jps:coordValues>" line
// whose text splits gives the pair. The coordinate test comes before the marker test, so a
// coordValues element on the marker's own line is not the one taken.
bool TakeCoordValues(std::string_view line, std::int32_t& x, std::int32_t& y) {
    if (!Contains(line, "<jps:coordValues>")) return false;
    std::string_view first;
    std::string_view second;
    // A pair that does not split leaves x and y untouched, and the caller, still armed, tries the
    // next coordValues line.
    if (!SplitPair(line, "jps:coordValues", first, second)) return false;
    x = ParseLeadingInt(first);
    y = ParseLeadingInt(second);
    return true;
}

}  // namespace

// The first line holding either prefix decides and the rest is not read. Within one line gml is
// tested first, so a line with both prefixes counts as gml even if "<jps:" stands before it.
SchemaVariant DetectSchema(DemInputFile& input) {
    input.Rewind();
    std::string_view line;
    while (input.ReadLine(line)) {
        if (line.find("<gml:") != std::string_view::npos) return SchemaGml;
        if (line.find("<jps:") != std::string_view::npos) return SchemaJps;
    }
    return SchemaUnknown;
}

// Fields are filled as their tags turn up, so a false return can leave some of them changed. A tag
// repeated before all four sides are known overwrites the earlier value.
bool ReadBounds(DemInputFile& input, SchemaVariant schema, GridHeader& header) {
    input.Rewind();
    bool west = false;
    bool east = false;
    bool south = false;
    bool north = false;
    std::string_view line;
    while (input.ReadLine(line)) {
        if (schema == SchemaJps) {
            // only the first of the four markers that occurs in the line is used
            if (Contains(line, "<jps:westBoundLongitude>")) {
                // The flag records that the tag was seen; it does not depend on what number its
                // text gives.
                header.westBoundLongitude = ParseLeadingDouble(ExtractTagText(line, "jps:westBoundLongitude"));
                west = true;
            } else if (Contains(line, "<jps:eastBoundLongitude>")) {
                header.eastBoundLongitude = ParseLeadingDouble(ExtractTagText(line, "jps:eastBoundLongitude"));
                east = true;
            } else if (Contains(line, "<jps:southBoundLatitude>")) {
                header.southBoundLatitude = ParseLeadingDouble(ExtractTagText(line, "jps:southBoundLatitude"));
                south = true;
            } else if (Contains(line, "<jps:northBoundLatitude>")) {
                header.northBoundLatitude = ParseLeadingDouble(ExtractTagText(line, "jps:northBoundLatitude"));
                north = true;
            }
        } else if (schema == SchemaGml) {
            // corners come latitude first
            std::string_view first;
            std::string_view second;
            if (Contains(line, "<gml:lowerCorner>")) {
                if (SplitPair(line, "gml:lowerCorner", first, second)) {
                    header.southBoundLatitude = ParseLeadingDouble(first);
                    header.westBoundLongitude = ParseLeadingDouble(second);
                    // One corner settles two sides: parts 35 and 139 give south 35 and west 139. A
                    // corner that does not split sets neither flag, so a later one can still
                    // supply them.
                    south = west = true;
                }
            } else if (Contains(line, "<gml:upperCorner>")) {
                if (SplitPair(line, "gml:upperCorner", first, second)) {
                    header.northBoundLatitude = ParseLeadingDouble(first);
                    header.eastBoundLongitude = ParseLeadingDouble(second);
                    north = east = true;
                }
            }
        }
        // Tested after every line, so reading stops at the line that completes the fourth side.
        if (west && east && south && north) return true;
    }
    return false;
}

// x and y are written only when true is returned; otherwise the caller's values stand.
bool ReadGridLimit(DemInputFile& input, SchemaVariant schema, bool selectLow, std::int32_t& x, std::int32_t& y) {
    input.Rewind();
    std::string_view line;
    if (schema == SchemaJps) {
        const std::string_view marker = selectLow ? "<jps:low>" : "<jps:high>";
        bool armed = false;
        while (input.ReadLine(line)) {
            if (armed && TakeCoordValues(line, x, y)) return true;
            // Once set, the flag stays set, so the pair may come any number of lines after the
            // marker.
            if (Contains(line, marker)) armed = true;
        }
        return false;
    }
    if (schema == SchemaGml) {
        const std::string_view marker = selectLow ? "<gml:low>" : "<gml:high>";
        // SplitPair takes the bare tag name, so the angle brackets come off: "<gml:low>" has 9
        // characters, and the 7 from index 1 are "gml:low".
        const std::string_view name = marker.substr(1, marker.size() - 2);
        while (input.ReadLine(line)) {
            if (!Contains(line, marker)) continue;
            std::string_view first;
            std::string_view second;
            if (SplitPair(line, name, first, second)) {
                x = ParseLeadingInt(first);
                y = ParseLeadingInt(second);
                return true;
            }
        }
        return false;
    }
    while (input.ReadLine(line)) {
    }
    return false;
}

bool ReadSequenceRule(DemInputFile& input, SchemaVariant schema, std::string& xOrder, std::string& yOrder) {
    input.Rewind();
    std::string_view line;
    if (schema == SchemaJps) {
        while (input.ReadLine(line)) {
            if (!Contains(line, "<jps:scanDirection>")) continue;
            // the first such line ends the scan, whether or not its text splits
            std::string_view first;
            std::string_view second;
            if (!SplitPair(line, "jps:scanDirection", first, second)) return false;
            xOrder.assign(first);
            yOrder.assign(second);
            return true;
        }
        return false;
    }
    if (schema == SchemaGml) {
        constexpr std::string_view attribute = "order=\"";
        while (input.ReadLine(line)) {
            // The trailing space means that only a tag followed by a space on the same line
            // matches; a bare "<gml:sequenceRule>" is passed over.
            if (!Contains(line, "<gml:sequenceRule ")) continue;
            const std::size_t at = line.find(attribute);
            // Unlike the jps branch, a matching line without the attribute does not end the
            // search.
            if (at == std::string_view::npos) continue;
            // four characters: the first two are x, the last two y (shared when fewer)
            const std::string_view take = line.substr(at + attribute.size(), 4);
            // An attribute that ends the line gives an empty text, and both orders become empty
            // with a true result.
            if (take.size() <= 2) {
                xOrder.assign(take);
                yOrder.assign(take);
            } else {
                xOrder.assign(take.substr(0, 2));
                // Counted from the end: "+x-y" gives "+x" and "-y", while three characters "abc"
                // give "ab" and "bc", sharing the middle one.
                yOrder.assign(take.substr(take.size() - 2));
            }
            return true;
        }
        return false;
    }
    while (input.ReadLine(line)) {
    }
    return false;
}

bool ReadStartPoint(DemInputFile& input, SchemaVariant schema, std::int32_t& x, std::int32_t& y) {
    input.Rewind();
    std::string_view line;
    if (schema == SchemaJps) {
        bool armed = false;
        while (input.ReadLine(line)) {
            if (armed && TakeCoordValues(line, x, y)) return true;
            // this marker alone must be the whole line, without indentation
            if (line == "<jps:startSequence>") armed = true;
        }
        return false;
    }
    if (schema == SchemaGml) {
        while (input.ReadLine(line)) {
            if (!Contains(line, "<gml:startPoint>")) continue;
            std::string_view first;
            std::string_view second;
            // A startPoint line that does not split is skipped, and the next one is tried.
            if (SplitPair(line, "gml:startPoint", first, second)) {
                x = ParseLeadingInt(first);
                y = ParseLeadingInt(second);
                return true;
            }
        }
        return false;
    }
    while (input.ReadLine(line)) {
    }
    return false;
}

}  // namespace quorlin
