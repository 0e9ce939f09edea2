#pragma once
// The input of one conversion: the DEM file's lines (see TextLineReader for the line model)
// together with the encoding detected for it. Each conversion owns its own, so conversions
// can run side by side.

#include "common/text_line_reader.h"
#include "demxml/schema.h"

namespace quorlin {

class DemInputFile : public TextLineReader {
public:
    // The encoding detected for this input; the header readers and the walk branch on it.
    SchemaVariant schema = SchemaUnknown;
};

}  // namespace quorlin
