#include "demxml/header_scan.h"

#include <string>
#include <string_view>

#include "common/number_text.h"
#include "demxml/line_reader.h"
#include "demxml/tag_scan.h"

namespace quorlin {
namespace {

constexpr std::string_view kDatumMarker = "fguuid:jgd";

// The marker and what follows it up to a quote, a blank or markup: the srsName attribute's
// value of a "gml:" tile, the text of a "jps:" tile's reference system.
std::string_view DatumWord(std::string_view line) {
    const std::size_t at = line.find(kDatumMarker);
    if (at == std::string_view::npos) return {};
    const std::size_t end = line.find_first_of("\"'<> \t\r", at);
    return line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

bool TakePair(std::string_view line, std::string_view name, std::int32_t& x, std::int32_t& y) {
    std::string_view first;
    std::string_view second;
    if (!SplitPair(line, name, first, second)) return false;
    x = ParseLeadingInt(first);
    y = ParseLeadingInt(second);
    return true;
}

bool TakeCoordValues(std::string_view line, std::int32_t& x, std::int32_t& y) {
    return Contains(line, "<jps:coordValues>") && TakePair(line, "jps:coordValues", x, y);
}

struct BoundsState {
    bool west = false;
    bool east = false;
    bool south = false;
    bool north = false;
    bool Done() const { return west && east && south && north; }

    void Feed(SchemaVariant schema, std::string_view line, GridHeader& header) {
        if (schema == SchemaJps) {
            // only the first of the four markers that occurs in the line counts
            if (Contains(line, "<jps:westBoundLongitude>")) {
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
            return;
        }
        std::string_view first;
        std::string_view second;
        // corners come latitude first
        if (Contains(line, "<gml:lowerCorner>")) {
            if (SplitPair(line, "gml:lowerCorner", first, second)) {
                header.southBoundLatitude = ParseLeadingDouble(first);
                header.westBoundLongitude = ParseLeadingDouble(second);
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
};

struct LimitState {
    bool low = true;
    bool armed = false;
    bool done = false;

    void Feed(SchemaVariant schema, std::string_view line, std::int32_t& x, std::int32_t& y) {
        if (schema == SchemaJps) {
            // the coordinate test comes before the marker test: a coordValues element on the
            // marker's own line is not the one taken
            if (armed && TakeCoordValues(line, x, y)) {
                done = true;
                return;
            }
            if (Contains(line, low ? "<jps:low>" : "<jps:high>")) armed = true;
            return;
        }
        if (Contains(line, low ? "<gml:low>" : "<gml:high>") && TakePair(line, low ? "gml:low" : "gml:high", x, y)) {
            done = true;
        }
    }
};

struct OrderState {
    bool done = false;
    bool found = false;

    void Feed(SchemaVariant schema, std::string_view line, GridHeader& header) {
        if (schema == SchemaJps) {
            if (!Contains(line, "<jps:scanDirection>")) return;
            // the first such line ends the scan, whether or not its text splits
            done = true;
            std::string_view first;
            std::string_view second;
            if (SplitPair(line, "jps:scanDirection", first, second)) {
                header.xOrder.assign(first);
                header.yOrder.assign(second);
                found = true;
            }
            return;
        }
        if (!Contains(line, "<gml:sequenceRule ")) return;
        constexpr std::string_view attribute = "order=\"";
        const std::size_t at = line.find(attribute);
        if (at == std::string_view::npos) return;
        // four characters: the first two are x, the last two y (shared when fewer)
        const std::string_view take = line.substr(at + attribute.size(), 4);
        if (take.size() <= 2) {
            header.xOrder.assign(take);
            header.yOrder.assign(take);
        } else {
            header.xOrder.assign(take.substr(0, 2));
            header.yOrder.assign(take.substr(take.size() - 2));
        }
        done = found = true;
    }
};

struct StartState {
    bool armed = false;
    bool done = false;

    void Feed(SchemaVariant schema, std::string_view line, GridHeader& header) {
        if (schema == SchemaJps) {
            if (armed && TakeCoordValues(line, header.startX, header.startY)) {
                done = true;
                return;
            }
            // this marker alone must be the whole line, without indentation
            if (line == "<jps:startSequence>") armed = true;
            return;
        }
        if (Contains(line, "<gml:startPoint>") && TakePair(line, "gml:startPoint", header.startX, header.startY)) {
            done = true;
        }
    }
};

// What follows the tuple lists of a "gml:" file: after the last list the element holding the
// scan order and start point, then the root's end tag. A file cut anywhere before that end
// tag would otherwise convert with the scan order it lacks, mirrored.
struct TailState {
    std::string rootEnd;  // "</" + root + ">", once the root is known
    bool inList = false;
    bool listSeen = false;
    bool functionOpen = false;
    bool rootClosed = false;
    bool Done() const { return listSeen && !inList && !functionOpen && rootClosed; }

    void Feed(std::string_view line) {
        // as the walk sees a line: the list's end first, then its opening
        if (Contains(line, "</gml:tupleList>")) {
            inList = false;
            listSeen = true;
            functionOpen = rootClosed = false;
        }
        if (Contains(line, "<gml:tupleList>")) inList = true;
        if (inList || !listSeen) return;
        if (Contains(line, "<gml:coverageFunction>")) functionOpen = true;
        if (Contains(line, "</gml:coverageFunction>")) functionOpen = false;
        if (!rootEnd.empty() && Contains(line, rootEnd)) rootClosed = true;
    }
};

}  // namespace

std::string_view RootElementName(std::string_view line) {
    for (std::size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
        if (at + 1 >= line.size()) return {};
        const char next = line[at + 1];
        if (next == '?' || next == '!' || next == '/') continue;
        const std::size_t end = line.find_first_of(" \t\r>/", at + 1);
        return line.substr(at + 1, (end == std::string_view::npos ? line.size() : end) - at - 1);
    }
    return {};
}

HeaderFacts ScanHeader(DemInputFile& input, GridHeader& header) {
    HeaderFacts facts;
    BoundsState bounds;
    LimitState low;
    LimitState high;
    high.low = false;
    OrderState order;
    StartState start;
    bool datumDone = false;
    bool typeDone = false;
    TailState tail;
    bool rootKnown = false;

    input.Rewind();
    std::string_view line;
    // every marker a reader looks for holds a "<"; only the datum marker does not
    while (input.ReadLineWith("<", datumDone ? std::string_view() : kDatumMarker, line)) {
        if (!datumDone && Contains(line, kDatumMarker)) {
            facts.jgd = true;
            facts.datumName = std::string(DatumWord(line));
            datumDone = true;
        }
        if (!typeDone && !bounds.Done() && Contains(line, "<type>")) {
            facts.tileType = std::string(ExtractTagText(line, "type"));
            typeDone = true;
        }
        if (!rootKnown) {
            if (const std::string_view root = RootElementName(line); !root.empty()) {
                tail.rootEnd = "</" + std::string(root) + ">";
                rootKnown = true;
            }
        }
        if (facts.schema == SchemaUnknown) {
            // the first line with either prefix decides; no earlier line holds a reader's
            // marker, since each of them holds one of the two prefixes
            if (Contains(line, "<gml:")) {
                facts.schema = SchemaGml;
            } else if (Contains(line, "<jps:")) {
                facts.schema = SchemaJps;
            } else {
                continue;
            }
        }
        if (!bounds.Done()) bounds.Feed(facts.schema, line, header);
        if (!low.done) low.Feed(facts.schema, line, header.lowX, header.lowY);
        if (!high.done) high.Feed(facts.schema, line, header.highX, header.highY);
        if (!order.done) order.Feed(facts.schema, line, header);
        if (!start.done) start.Feed(facts.schema, line, header);
        if (facts.schema == SchemaGml) tail.Feed(line);
        if (datumDone && bounds.Done() && low.done && high.done && order.done && start.done &&
            (facts.schema != SchemaGml || tail.Done())) {
            break;
        }
    }
    facts.haveList = tail.listSeen || tail.inList;
    facts.endsInsideList = tail.inList;
    facts.tailComplete = tail.Done();
    facts.haveBounds = bounds.Done();
    facts.haveLow = low.done;
    facts.haveHigh = high.done;
    facts.haveOrder = order.found;
    facts.haveStart = start.done;
    return facts;
}

}  // namespace quorlin
