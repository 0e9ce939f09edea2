#pragma once
// The whole header in one pass: detection of the encoding, the four header readers and the
// datum marker, each fed every line that concerns it and each stopping by its own rule, with
// the results they would give if each rescanned the file from its first line. Lines that hold
// neither a "<" nor, while it is still sought, the datum marker concern none of them and are
// passed over in bulk: in a "gml:" tile the scan order and the start point stand after the
// tuple list, so the pass crosses the whole list.

#include <string>
#include <string_view>

#include "demxml/grid_header.h"
#include "demxml/schema.h"

namespace quorlin {

class DemInputFile;

struct HeaderFacts {
    SchemaVariant schema = SchemaUnknown;
    bool haveBounds = false;  // all four bounds
    bool haveLow = false;     // the low grid limit
    bool haveHigh = false;    // the high grid limit
    bool haveOrder = false;   // a scan order was taken
    bool haveStart = false;   // the start point
    bool jgd = false;         // some line holds "fguuid:jgd"
    // the word around the first "fguuid:jgd" ("fguuid:jgd2011.bl"), which names the datum;
    // empty when no line holds the marker
    std::string datumName;
    // the text of the first "<type>" element before the bounds are complete ("5mメッシュ（標高）"),
    // which names the cell size in metres; empty when there is none
    std::string tileType;
    // "gml:" only: a tuple list was opened; the file ends inside one; after the last one the
    // element of the scan order and start point closed (when it opened) and so did the root
    bool haveList = false;
    bool endsInsideList = false;
    bool tailComplete = false;
};

// The name of the document's root element: that of the first start tag that is neither a
// declaration nor a comment, or empty when the line holds none.
std::string_view RootElementName(std::string_view line);

// Reads input from its first line and fills the fields of header whose
// element was found; every other field keeps its value. The position is left wherever the
// pass ended.
HeaderFacts ScanHeader(DemInputFile& input, GridHeader& header);

}  // namespace quorlin
