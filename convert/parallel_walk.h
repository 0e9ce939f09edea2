#pragma once
// The walk of a large "gml:" tile on several threads. The caller's thread reads the file in
// blocks and places its lines on the grid: it finds the line ends and the few lines with
// markup, and cuts the runs of data lines into segments, each with the cell of its first
// line. Helper threads write the CSV lines of whole segments, each into a buffer of its own,
// and hand them to the sink in the order of the file, one after the other: the helper that
// finds the next segment ready hands it over, and the ones after it that are ready too. So no
// helper waits for its turn, and the bytes are those of the one-thread walk. For a raster the
// helpers place the values of their segments in the grid instead, each cell once. A waiting thread
// sleeps (std::atomic::wait) until another one wakes it. A fixed number of blocks and
// buffers goes round, so memory stays the same whatever the file's size.

#include <cstdint>
#include <optional>

#include "common/status.h"
#include "convert/cell_line_writer.h"
#include "convert/csv_sink.h"

namespace quorlin {

class DemInputFile;
struct ElevationGrid;
class FinalRows;

// Beyond this many helpers the sink is the slower part (it takes the segments one at a time):
// more helpers only wait, and their waits and wake-ups cost processor time. (On the 3000 x
// 2000 tile of the benchmark a zone's 4 helpers took as long as 7, for an eighth less
// processor time; "BL", whose lines cost less, gained as much over one thread with 3 helpers
// as with 4, for 1.3 to 1.5 times one thread's processor time instead of 1.7 to 1.8.)
constexpr unsigned kMaxWalkHelpersBl = 3;
constexpr unsigned kMaxWalkHelpersZone = 4;
// A value placed in a grid costs less than a "BL" line.
constexpr unsigned kMaxWalkHelpersGrid = 3;

// WalkGrid for a "gml:" input, with `helpers` threads (at least 1) writing the lines; the
// sink is called from them, one call at a time, never from the caller's thread. A helper's
// exception (out of memory) is thrown again on the caller's thread. No result when no thread
// could be started: then nothing was read or written.
std::optional<Status> WalkGmlInParallel(DemInputFile& input, const WalkTables& tables, CsvSink& sink, unsigned helpers,
                                        std::uint64_t& cellsWritten);

// The same walk with the values placed in `grid` (GridCells) instead of written as lines;
// cellsWritten counts the grid's cells with a value, as the walk on one thread does. When the
// rows are listed from the north, `finalRows` (may be null) hears how many are final as the
// segments are done in the order of the file, from the helpers' threads.
std::optional<Status> WalkGmlInParallel(DemInputFile& input, const WalkTables& tables, ElevationGrid& grid,
                                        unsigned helpers, std::uint64_t& cellsWritten, FinalRows* finalRows = nullptr);

}  // namespace quorlin
