#pragma once
// Earlier entry points of the batch, kept for the callers that still use them: each is
// Convert (conversion.h) with the source and destination its arguments stand for.

#include <cstdint>
#include <string>

#include "common/byte_source.h"
#include "convert/converter.h"

namespace quorlin {

// Converts an input that is already open (its first line next) into `sink`, with the usual
// passes on the caller's thread. On failure the sink may have received part of the lines;
// the caller takes them back.
ConversionResult ConvertOpenedDem(DemInputFile& input, const std::string& settingsPath, std::int32_t zone,
                                  std::int32_t skipCount, CsvSink& sink);

// Converts what `source` yields to outputPath; the CSV appears whole or not at all, as with
// ConvertDemFile.
ConversionResult ConvertDemSource(ByteSource& source, const std::string& outputPath,
                                  const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount,
                                  unsigned threads = 1);

}  // namespace quorlin
