#pragma once
// Which of the two XML encodings a DEM file uses.

namespace quorlin {

enum SchemaVariant : int {
    SchemaUnknown = 0,  // no line holds either prefix
    SchemaJps = 1,      // elements prefixed "jps:"
    SchemaGml = 2,      // elements prefixed "gml:"
};

}  // namespace quorlin
