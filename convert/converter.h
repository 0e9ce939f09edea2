#pragma once
// One DEM XML file (either encoding) to one CSV point file: one line per written grid cell,
// the two coordinates of the cell centre and its elevation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/status.h"
#include "convert/conversion_plan.h"
#include "convert/csv_sink.h"

namespace quorlin {

class DemInputFile;
struct ElevationGrid;
class FinalRows;
struct SettingsSnapshot;

// What a conversion that succeeded did.
struct ConversionCounts {
    std::uint64_t cellsWritten = 0;
    std::uint64_t bytesRead = 0;  // input bytes of all scans
};

// The counts, or why the file was not converted.
using ConversionResult = Result<ConversionCounts>;

// Converts inputPath to outputPath. zone 0 writes latitude, longitude, elevation (degrees);
// zones 1..19 write Y, X, elevation (metres) with the zone read from settingsPath, which is
// not read for zone 0. A skip count n > 0 keeps the cells whose column and row indices are
// both multiples of n + 1. The CSV replaces an earlier one only when the conversion
// succeeded; a failure leaves no partial file. Running out of memory fails this file only.
// With `threads` from 3 on, a large "gml:" tile is read on the caller's thread while helper
// threads write its CSV lines; the CSV is the same byte for byte. Convert (conversion.h) with a
// file source and a CSV file destination.
ConversionResult ConvertDemFile(const std::string& inputPath, const std::string& outputPath,
                                const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount,
                                unsigned threads = 1);

// Detects the encoding of an opened input, reads its header and datum, derives the steps
// and origins and, for a zone, loads its parameters; all of it goes into the plan, none into
// the input. Fails with a reason when the file cannot be placed on the ground.
Status PlanConversion(DemInputFile& input, const std::string& settingsPath, std::int32_t zone, ConversionPlan& plan);

// Where a zone's parameters come from: a snapshot of the settings file read earlier, or else
// the file at `path`, read now; when the earlier reading failed, `problem` says why.
struct ZoneSettings {
    const SettingsSnapshot* snapshot = nullptr;
    std::string_view path;
    std::string_view problem;
};
Status PlanConversion(DemInputFile& input, const ZoneSettings& settings, std::int32_t zone, ConversionPlan& plan);

// Walks the elevation lines once from the first line and writes every surviving cell to sink;
// a cell without data survives with the elevation fillNoData when there is one.
// With 3 threads or more the sink may be called from a helper thread (one call at a time, in
// the order of the CSV) instead of the caller's.
Status WalkGrid(DemInputFile& input, const ConversionPlan& plan, std::int32_t skipCount, CsvSink& sink,
                std::uint64_t& cellsWritten, unsigned threads = 1, std::optional<double> fillNoData = std::nullopt);

// The same walk with the cells placed in a grid that ShapeGrid made for this plan instead of
// written as CSV lines: every cell, since rasters are not thinned. Cells the file lists outside
// its grid limits are left out, as they lie outside the grid. Each cell holds what its CSV
// line prints, as a float; with fillNoData a listed cell without data holds that elevation,
// and cells the file never lists stay no-data. cellsWritten counts the cells with a value.
// With 3 threads or more a large "gml:" tile is walked on several, into the same grid, and
// `finalRows` (may be null) hears as the rows from the north become final.
Status WalkGrid(DemInputFile& input, const ConversionPlan& plan, ElevationGrid& grid, std::uint64_t& cellsWritten,
                unsigned threads = 1, std::optional<double> fillNoData = std::nullopt, FinalRows* finalRows = nullptr);

}  // namespace quorlin
