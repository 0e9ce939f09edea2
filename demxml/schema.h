#pragma once
// Which of the two XML encodings a DEM file uses.

namespace quorlin {

enum SchemaVariant : int {
    SchemaUnknown = 0,  // no line holds either prefix
    SchemaJps = 1,      // elements prefixed "jps:"
    SchemaGml = 2,      // elements prefixed "gml:"
};

class DemInputFile;

// Scans from the first line: the first line that holds "<gml:" (tested first) or "<jps:"
// decides. Leaves the position wherever it stopped.
SchemaVariant DetectSchema(DemInputFile& input);

}  // namespace quorlin
