#include "cli/progress.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string_view>
#include <utility>

#include "common/display_columns.h"
#include "common/message_catalogue.h"
#include "common/message_text.h"
#include "common/number_text.h"

namespace quorlin {
namespace {

// One decimal, for seconds and MB/s; never a locale's comma.
std::string OneDecimal(double value) {
    std::string text;
    AppendFixed(text, value, 1);
    return text;
}

std::string Count(std::uint64_t n) { return FormatGroupedCount(n); }

// Rounds to whole seconds before splitting, so a carry reaches the minutes: 59.6 gives "1:00", not
// "0:60". Minutes are padded only behind hours: 3725 gives "1:02:05", 7 gives "0:07".
std::string Clock(double seconds) {
    const auto whole = static_cast<std::int64_t>(seconds + 0.5);
    const std::int64_t hours = whole / 3600;
    const std::int64_t minutes = whole / 60 % 60;
    const std::int64_t rest = whole % 60;
    std::string text;
    if (hours > 0) text = FormatInt(hours) + ":" + (minutes < 10 ? "0" : "");
    text += FormatInt(minutes) + ":" + (rest < 10 ? "0" : "") + FormatInt(rest);
    return text;
}

// redraws are at most this often, so a batch of small tiles does not wait on the terminal
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

constexpr double kFirstEstimateSeconds = 1.0;
// A divisor: under 50 planned bytes the quotient is 0, so the estimate also asks for doneDiskBytes
// above 0, by which it divides.
constexpr std::uint64_t kFirstEstimateShare = 50;

}  // namespace

std::string SummaryLine(const BatchCounts& counts, double seconds) {
    const std::string pattern = counts.converted == 1 ? Tr("{0} file converted, {1} failed, {2} cells, {3} s")
                                                      : Tr("{0} files converted, {1} failed, {2} cells, {3} s");
    return Format(pattern, Count(counts.converted), Count(counts.failed), Count(counts.cells), OneDecimal(seconds));
}

std::string ProgressLine(const BatchCounts& counts, std::uint64_t plannedFiles, std::uint64_t plannedDiskBytes,
                         std::uint64_t doneDiskBytes, double seconds) {
    const std::uint64_t done = counts.converted + counts.failed;
    std::string line;
    if (plannedDiskBytes > 0) {
        // whole per cent, rounded down: 100 only once everything is done
        const std::uint64_t share =
            doneDiskBytes >= plannedDiskBytes
                ? 100
                : std::min<std::uint64_t>(99, static_cast<std::uint64_t>(static_cast<double>(doneDiskBytes) * 100.0 /
                                                                         static_cast<double>(plannedDiskBytes)));
        line = Format(Tr("{0}/{1} files, {2} %, {3} cells"), Count(done), Count(plannedFiles), FormatInt(share),
                      Count(counts.cells));
    } else {
        line = Format(Tr("{0}/{1} files, {2} cells"), Count(done), Count(plannedFiles), Count(counts.cells));
    }
    if (seconds > 0.0 && counts.bytes > 0) {
        line += Format(Tr(", {0} MB/s"), OneDecimal(static_cast<double>(counts.bytes) / 1e6 / seconds));
    }
    // the first file done says little of the rest (a small tile, a cold cache): no guess until
    // a second has passed and a fiftieth of the bytes is done
    const bool enoughDone = seconds >= kFirstEstimateSeconds && doneDiskBytes > 0 &&
                            doneDiskBytes >= plannedDiskBytes / kFirstEstimateShare;
    if (enoughDone && plannedDiskBytes > doneDiskBytes) {
        const double left =
            seconds * static_cast<double>(plannedDiskBytes - doneDiskBytes) / static_cast<double>(doneDiskBytes);
        line += Format(Tr(", {0} left"), Clock(left));
    }
    return line;
}

ProgressDisplay::ProgressDisplay(std::FILE* stream, bool terminal, TerminalWidth columns)
    : stream_(stream),
      text_(stream),
      terminal_(terminal),
      columns_(std::move(columns)),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

double ProgressDisplay::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressDisplay::AddPlanned(std::uint64_t files, std::uint64_t diskBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    plannedFiles_ += files;
    plannedDiskBytes_ += diskBytes;
    DrawLocked(false);
}

void ProgressDisplay::RemovePlanned(std::uint64_t files) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stops at 0 instead of wrapping: removing 5 of 3 leaves 0.
    plannedFiles_ -= files < plannedFiles_ ? files : plannedFiles_;
}

std::string RedrawText(const std::string& line, std::size_t shownColumns) {
    std::string text = "\r" + line;
    // a shorter line than the one before leaves no characters of it behind
    const std::size_t columns = DisplayColumns(line);
    // A line of 36 columns over one of 40 gets 4 blanks.
    if (columns < shownColumns) text += std::string(shownColumns - columns, ' ');
    return text;
}

std::string CutToColumns(const std::string& line, std::size_t columns) {
    if (columns == 0) return line;
    // a line that fills the last column would leave the cursor on the next line (a Windows
    // console moves it there at once), and every redraw a line behind
    const std::size_t room = columns - 1;
    std::size_t end = 0;
    std::size_t used = 0;
    while (end < line.size()) {
        std::size_t length = 1;
        while (end + length < line.size() && (static_cast<unsigned char>(line[end + length]) & 0xC0) == 0x80) {
            ++length;
        }
        const std::size_t width = DisplayColumns(std::string_view(line).substr(end, length));
        if (used + width > room) break;
        used += width;
        end += length;
    }
    return line.substr(0, end);
}

std::string BlankText(std::size_t shownColumns) {
    // blanks instead of an escape sequence: a Windows console need not understand them
    return "\r" + std::string(shownColumns, ' ') + "\r";
}

// Keeps the furthest point reached in the worker's slot: with 250 of 1000 text bytes read, an
// input of 100 bytes on disk counts as 25. While demBytes is 0 the disk share stays as it was, and
// InputDone adds the whole.
void ProgressDisplay::FileRead(std::size_t worker, std::uint64_t bytesRead, std::uint64_t demBytes,
                               std::uint64_t diskBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inFlight_.size() <= worker) inFlight_.resize(worker + 1);
    InFlight& file = inFlight_[worker];
    // a member's bytes on disk are compressed: its share goes with the part of its text read
    const std::uint64_t disk = demBytes == 0           ? 0
                               : bytesRead >= demBytes ? diskBytes
                                                       : static_cast<std::uint64_t>(static_cast<double>(diskBytes) *
                                                                                    static_cast<double>(bytesRead) /
                                                                                    static_cast<double>(demBytes));
    // a second pass over the input starts again from its beginning: the line stays where it was
    file.demBytes = std::max(file.demBytes, bytesRead);
    file.diskBytes = std::max(file.diskBytes, disk);
    DrawLocked(false);
}

void ProgressDisplay::CellsWritten(std::size_t worker, std::uint64_t cells) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inFlight_.size() <= worker) inFlight_.resize(worker + 1);
    // a file written again from its start counts again from 0
    inFlight_[worker].cells = cells;
}

void ProgressDisplay::InputDone(std::uint64_t diskBytes, std::size_t worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    doneDiskBytes_ += diskBytes;
    // Emptied under the same lock that raised the total, so no draw counts these disk bytes twice.
    if (worker < inFlight_.size()) inFlight_[worker] = InFlight{};
}

void ProgressDisplay::FileDone(bool ok, std::uint64_t cells, std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ok) {
        ++counts_.converted;
    } else {
        ++counts_.failed;
    }
    counts_.cells += cells;
    counts_.bytes += bytes;
    DrawLocked(false);
}

void ProgressDisplay::FilesFailed(std::uint64_t files) {
    std::lock_guard<std::mutex> lock(mutex_);
    counts_.failed += files;
}

void ProgressDisplay::ConvertedLost() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Must come before the reset, or the converted files would drop out of both counts: 10
    // converted and 2 failed become 0 and 12. The bytes stay, as that text was read.
    counts_.failed += counts_.converted;
    counts_.converted = 0;
    counts_.cells = 0;
}

bool ProgressDisplay::Print(std::FILE* stream, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
    const std::string whole = line + "\n";
    errno = 0;
    const bool written = stream == stream_ ? text_.Write(whole) : ConsoleText(stream).Write(whole);
    const int error = errno;
    DrawLocked(true);
    errno = error;
    return written;
}

void ProgressDisplay::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
    // Reads counts_ directly, since Counts() would lock mutex_ a second time. The summary is
    // written without a terminal too.
    const std::string whole = SummaryLine(counts_, Seconds()) + "\n";
    text_.Write(whole);
}

BatchCounts ProgressDisplay::Counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

void ProgressDisplay::ClearLocked() {
    if (!terminal_ || shownColumns_ == 0) return;
    const std::size_t columns = columns_ ? columns_() : 0;
    if (columns != 0 && shownColumns_ >= columns) shownColumns_ = columns - 1;
    text_.Write(BlankText(shownColumns_));
    shownColumns_ = 0;
}

void ProgressDisplay::Writing(const std::string& path, double fraction) {
    if (!terminal_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    writing_ = Format(Tr("writing {0}: {1} %"), MessageText(path),
                      FormatInt(static_cast<std::int64_t>(std::floor(fraction * 100.0))));
    DrawLocked(false);
}

void ProgressDisplay::DrawLocked(bool force) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && shownColumns_ > 0 && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    BatchCounts counts = counts_;
    std::uint64_t doneDiskBytes = doneDiskBytes_;
    for (const InFlight& file : inFlight_) {
        counts.bytes += file.demBytes;
        counts.cells += file.cells;
        doneDiskBytes += file.diskBytes;
    }
    const std::size_t columns = columns_ ? columns_() : 0;
    const std::string line = CutToColumns(
        writing_.empty() ? ProgressLine(counts, plannedFiles_, plannedDiskBytes_, doneDiskBytes, Seconds()) : writing_,
        columns);
    // blanks over a line wider than the terminal now is would wrap as well
    if (columns != 0 && shownColumns_ >= columns) shownColumns_ = columns - 1;
    text_.Write(RedrawText(line, shownColumns_));
    const std::size_t lineColumns = DisplayColumns(line);
    shownColumns_ = lineColumns > shownColumns_ ? lineColumns : shownColumns_;
}

}  // namespace quorlin
