#pragma once
// What quorlin2-cli tells about a batch while it runs. On a terminal one line on stderr,
// redrawn in place (files done / total, cells, MB/s, time left), cut to the terminal's width
// and removed at the end; elsewhere nothing until the closing summary line. Counts are
// grouped with commas. Calls may come from several workers.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/platform_console.h"

namespace quorlin {

struct BatchCounts {
    std::uint64_t converted = 0;
    std::uint64_t failed = 0;
    std::uint64_t cells = 0;
    std::uint64_t bytes = 0;  // DEM text of the files finished (decompressed), each counted once
};

// "12 files converted, 1 failed, 405,000 cells, 3.2 s"
std::string SummaryLine(const BatchCounts& counts, double seconds);

// The redrawn line: "3/12 files, 41 %, 101,250 cells, 84.1 MB/s, 0:07 left". The share done
// and the time left come from the input bytes on disk done and still to do (the time left is
// shown once a second has passed and 2 % of those bytes are done); the rate is of DEM text.
std::string ProgressLine(const BatchCounts& counts, std::uint64_t plannedFiles, std::uint64_t plannedDiskBytes,
                         std::uint64_t doneDiskBytes, double seconds);

// What draws `line` in place of the one on the terminal, which took `shownColumns` columns: a
// carriage return, the line, and blanks over the columns of the old one that it leaves.
// Columns, not bytes: a Japanese character takes two columns for its three bytes.
std::string RedrawText(const std::string& line, std::size_t shownColumns);
// What blanks out a line of `shownColumns` columns and goes back to its start.
std::string BlankText(std::size_t shownColumns);
// `line` cut at a whole character to fewer columns than a terminal of `columns` has, so that
// the cursor stays on its line (0: the width is not known, and nothing is cut).
std::string CutToColumns(const std::string& line, std::size_t columns);

class ProgressDisplay {
public:
    // The terminal's columns as they are now; 0 when not known.
    using TerminalWidth = std::function<std::size_t()>;
    // `terminal`: whether `stream` is a terminal, so the line may be redrawn in place, cut to
    // the width `columns` tells before each redraw (none: not cut).
    ProgressDisplay(std::FILE* stream, bool terminal, TerminalWidth columns = {});
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // More work became known (the inputs at the start, the members of an archive once found),
    // with the input's bytes on disk.
    void AddPlanned(std::uint64_t files, std::uint64_t diskBytes);
    // A planned file that stands for others (an archive, whose members are counted instead).
    void RemovePlanned(std::uint64_t files);
    // One DEM file converted or failed, with its cells and its bytes of DEM text.
    void FileDone(bool ok, std::uint64_t cells, std::uint64_t bytes);
    // Files that failed all together before any was converted (the output cannot be made).
    void FilesFailed(std::uint64_t files);
    // The merged CSV could not be written: the files whose lines it held failed with it.
    void ConvertedLost();
    // How far the file in flight on `worker` is read: `bytesRead` of its `demBytes` of DEM
    // text (0 when not known), which stand for `diskBytes` of input on disk. From the worker's
    // thread, once per block read, so that the line moves inside a large file.
    void FileRead(std::size_t worker, std::uint64_t bytesRead, std::uint64_t demBytes, std::uint64_t diskBytes);
    // The cells the file in flight on `worker` has written so far; from the worker's thread.
    void CellsWritten(std::size_t worker, std::uint64_t cells);
    // One input finished, with its bytes on disk; `worker` has no file in flight any more.
    void InputDone(std::uint64_t diskBytes, std::size_t worker = 0);
    // One whole line (an error); the display gets out of its way and comes back below it.
    void Message(const std::string& line) { Print(stream_, line); }
    // The same for a line on another stream that shares the terminal (stdout); false when it
    // could not be written, with errno telling why.
    bool Print(std::FILE* stream, const std::string& line);
    // The inputs are all read and `path` is written in one go (a mosaic), `fraction` of it so
    // far: the line says that instead of the files' progress.
    void Writing(const std::string& path, double fraction);
    // Removes the display and writes the summary line.
    void Finish();

    BatchCounts Counts() const;
    bool Terminal() const { return terminal_; }

private:
    double Seconds() const;
    void ClearLocked();
    void DrawLocked(bool force);

    std::FILE* stream_;
    ConsoleText text_;  // stream_, for a person to read
    bool terminal_;
    TerminalWidth columns_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    BatchCounts counts_;
    std::uint64_t plannedFiles_ = 0;
    std::uint64_t plannedDiskBytes_ = 0;
    std::uint64_t doneDiskBytes_ = 0;
    // the files in flight, by worker: what is read of them, as DEM text and as bytes on
    // disk, and the cells written of them
    struct InFlight {
        std::uint64_t demBytes = 0;
        std::uint64_t diskBytes = 0;
        std::uint64_t cells = 0;
    };
    std::vector<InFlight> inFlight_;
    std::size_t shownColumns_ = 0;  // terminal columns of the line now shown
    std::string writing_;           // the line of a file written after the inputs; empty before
};

}  // namespace quorlin
