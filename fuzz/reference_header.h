#pragma once
// The header readers one by one, each rescanning the input from its first line with the
// encoding it is given: the reference that the one-pass header scan of the product is checked
// against. A reader that does not find its element leaves its fields exactly as they were and
// reads to the end of the file.

#include <cstdint>
#include <string>

#include "demxml/grid_header.h"
#include "demxml/line_reader.h"
#include "demxml/schema.h"

namespace quorlin {

// Scans from the first line: the first line that holds "<gml:" (tested first) or "<jps:"
// decides. Leaves the position wherever it stopped.
SchemaVariant DetectSchema(DemInputFile& input);

// Fills the four bounds. True when all four were found (the scan then stops); a bound met
// again before that is overwritten by the later line.
bool ReadBounds(DemInputFile& input, SchemaVariant schema, GridHeader& header);

// Reads the low limit (selectLow) or the high limit into x, y. True when found.
bool ReadGridLimit(DemInputFile& input, SchemaVariant schema, bool selectLow, std::int32_t& x, std::int32_t& y);

// Reads the scan order of the two axes as text. True when an order was taken.
bool ReadSequenceRule(DemInputFile& input, SchemaVariant schema, std::string& xOrder, std::string& yOrder);

// Reads the grid position of the first value. True when found.
bool ReadStartPoint(DemInputFile& input, SchemaVariant schema, std::int32_t& x, std::int32_t& y);

}  // namespace quorlin
