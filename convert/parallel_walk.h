#pragma once
// The walk of a large "gml:" tile on several threads. The caller's thread reads the file in
// blocks and places its lines on the grid: it finds the line ends and the few lines with
// markup, and cuts the runs of data lines into segments, each with the cell of its first
// line. Helper threads write the CSV lines of whole segments, each into its own buffer, and
// hand them to the sink in the order of the file, one after the other. So the lines stay in
// the cache of the core that wrote them, and the bytes are those of the one-thread walk.
// A fixed number of blocks goes round, so memory stays the same whatever the file's size.

#include <cstdint>

#include "common/status.h"
#include "convert/cell_line_writer.h"
#include "convert/converter.h"

namespace quorlin {

class DemInputFile;

// Beyond this many helpers the reading thread is the slower part: a "BL" line costs little
// more than its reading, a zone's line much more.
constexpr unsigned kMaxWalkHelpersBl = 4;
constexpr unsigned kMaxWalkHelpersZone = 8;

// WalkGrid for a "gml:" input, with `helpers` threads (at least 1) writing the lines; the
// sink is called from them, one call at a time, never from the caller's thread. A helper's
// exception (out of memory) is thrown again on the caller's thread. `started` is false when
// no thread could be started: then nothing was read or written.
Status WalkGmlInParallel(DemInputFile& input, const WalkTables& tables, CsvSink& sink,
                         unsigned helpers, std::uint64_t& cellsWritten, bool& started);

}  // namespace quorlin
