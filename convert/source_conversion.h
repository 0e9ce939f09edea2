#pragma once
// Conversions of inputs that are not a plain DEM file on disk: an archive member read while
// it is decompressed, text read from standard input, and CSV lines that go somewhere other
// than their own file (the merged CSV of a batch, standard output). The lines are those
// ConvertDemFile writes for the same tile.

#include <cstdint>
#include <functional>
#include <string>

#include "common/byte_source.h"
#include "convert/converter.h"

namespace quorlin {

// Converts an input that is already open (its first line next) into `sink`. On failure the
// sink may have received part of the lines; the caller takes them back.
ConversionResult ConvertOpenedDem(DemInputFile& input, const std::string& settingsPath, std::int32_t zone,
                                  std::int32_t skipCount, CsvSink& sink);

// Converts what `source` yields to outputPath; the CSV appears whole or not at all, as with
// ConvertDemFile.
ConversionResult ConvertDemSource(ByteSource& source, const std::string& outputPath,
                                  const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount);

struct ArchiveFileResult {
    std::string where;       // "tiles.zip!tile.xml", or the archive or nested archive that failed
    std::string outputPath;  // the CSV, empty when no member was reached
    ConversionResult result = ConversionResult::Failure("not converted");
};

// Converts every DEM member of the archive at archivePath, nested archives included, each to
// its own CSV: in outputFolder (with its trailing separator), or beside the archive when it
// is empty, named by the output-path rule from the member's own file name. `report` hears of
// every member converted or failed and of every archive that could not be read.
void ConvertArchive(const std::string& archivePath, const std::string& outputFolder,
                    const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount,
                    const std::function<void(const ArchiveFileResult&)>& report);

}  // namespace quorlin
