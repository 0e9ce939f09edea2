/*
 * Rewinds the input and reads it only until a line holds either prefix; where one line holds both,
 * "gml:" wins.
 */
#include "demxml/schema.h"

#include "demxml/line_reader.h"

namespace quorlin {

SchemaVariant DetectSchema(DemInputFile& input) {
    input.Rewind();
    std::string_view line;
    while (input.ReadLine(line)) {
        if (line.find("<gml:") != std::string_view::npos) return SchemaGml;
        if (line.find("<jps:") != std::string_view::npos) return SchemaJps;
    }
    return SchemaUnknown;
}

}  // namespace quorlin
