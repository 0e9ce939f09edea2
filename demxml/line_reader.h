#pragma once
// The input of one conversion: the DEM file's lines (see TextLineReader for the line model).
// Each conversion owns its own, so conversions can run side by side; the encoding found in it
// travels in the conversion's plan.

#include "common/text_line_reader.h"

namespace quorlin {

class DemInputFile : public TextLineReader {
public:
    using TextLineReader::TextLineReader;
};

}  // namespace quorlin
