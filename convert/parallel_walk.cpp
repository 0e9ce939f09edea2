#include "convert/parallel_walk.h"

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "demxml/line_reader.h"
#include "demxml/tag_scan.h"

namespace quorlin {
namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
// lines per segment: enough to make the hand-over cheap, few enough to keep every helper busy;
// runs of tuple lines are cut into segments of about this many bytes
constexpr std::uint64_t kSegmentLines = 2048;
constexpr std::size_t kSegmentBytes = 32 * 1024;

// Line feeds in [text, text + size), eight bytes at a time.
std::uint64_t CountLineFeeds(const char* text, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        word ^= kOnes * '\n';  // a line feed becomes a zero byte
        // the high bit of each byte tells whether the byte is not zero, without a carry
        // from one byte into the next
        const std::uint64_t nonZero = ((word & kLow7) + kLow7) | word;
        // one per zero byte, summed into the top byte by the multiplication
        count += (((~nonZero & kHigh) >> 7) * kOnes) >> 56;
    }
    for (; i < size; ++i) count += text[i] == '\n' ? 1 : 0;
    return count;
}

// The cursor moved on by `lines` lines at once, for a cursor within the column limits: then
// the advance counts in base (highX - lowX + 1), as line by line.
void AdvanceBy(GridCursor& cursor, std::uint64_t lines, std::int64_t lowX, std::int64_t highX) {
    const auto width = static_cast<std::uint64_t>(highX - lowX) + 1;
    const std::uint64_t total = static_cast<std::uint64_t>(cursor.column - lowX) + lines;
    cursor.row += static_cast<std::int64_t>(total / width);
    cursor.column = lowX + static_cast<std::int64_t>(total % width);
}

// Cells from the cursor (within the column limits, on a row up to highY) to the end of row
// highY; saturates where that passes 64 bits.
std::uint64_t CellsLeft(const GridCursor& cursor, std::int64_t lowX, std::int64_t highX, std::int64_t highY) {
    const auto width = static_cast<std::uint64_t>(highX - lowX) + 1;
    const auto rows = static_cast<std::uint64_t>(highY - cursor.row);
    const std::uint64_t inRow = width - static_cast<std::uint64_t>(cursor.column - lowX);
    if (rows > (UINT64_MAX - inRow) / width) return UINT64_MAX;
    return rows * width + inRow;
}
// segments published and not yet taken by a helper
constexpr std::size_t kMaxWaitingSegments = 64;

struct Block {
    std::vector<char> bytes;
    std::size_t size = 0;
    std::atomic<unsigned> pending{0};  // segments whose lines are not yet written
};

// A moment's pause in a loop that waits for another thread.
inline void Relax() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// A run of data lines in one block: bytes [begin, end), the first one's cell at `first`.
struct Segment {
    const Block* block = nullptr;
    std::size_t begin = 0;
    std::size_t end = 0;
    GridCursor first;
    std::uint64_t sequence = 0;
};

class Pipeline {
public:
    Pipeline(const WalkTables& tables, CsvSink& sink, unsigned helpers) : tables_(tables), sink_(sink) {
        // the block being read, the one whose carried line is copied out of it, and one for
        // each helper to work on
        blockCount_ = helpers + 2;
        blocks_ = std::make_unique<Block[]>(blockCount_);
        for (std::size_t i = 0; i < blockCount_; ++i) blocks_[i].bytes.resize(kBlockSize);
        segments_.resize(kMaxWaitingSegments);
        try {
            for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this] { HelperLoop(); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~Pipeline() { Stop(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The next block of the ring once no segment refers to it; nullptr once the CSV can no
    // longer be written.
    Block* AcquireBlock() {
        std::unique_lock<std::mutex> lock(mutex_);
        Block& block = blocks_[acquired_++ % blockCount_];
        Await(lock, [&] { return failed_ || block.pending == 0; });
        if (failed_) return nullptr;
        block.size = 0;
        return &block;
    }

    // False once the CSV can no longer be written.
    bool Publish(Segment segment, Block& block) {
        std::unique_lock<std::mutex> lock(mutex_);
        Await(lock, [&] { return failed_ || published_ - taken_ < segments_.size(); });
        if (failed_) return false;
        segment.block = &block;
        segment.sequence = published_;
        ++block.pending;
        segments_[published_ % segments_.size()] = segment;
        ++published_;
        changed_.notify_all();
        return true;
    }

    // Waits until every line is with the sink.
    Status Finish(std::uint64_t& cellsWritten) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            Await(lock, [&] { return failed_ || sunk_ == published_; });
        }
        Stop();
        cellsWritten = cells_;
        return Outcome();
    }

    // Why the CSV could not be written.
    Status Failure() {
        Stop();
        return Outcome();
    }

private:
    // Waits until ready() holds: first for a short while without sleeping, as a thread that
    // sleeps takes long to wake up again and the waits here are mostly short; then on the
    // condition. ready() reads only atomics, so that it may be called without the lock.
    template <typename Ready>
    void Await(std::unique_lock<std::mutex>& lock, Ready ready) {
        if (ready()) return;
        lock.unlock();
        constexpr int kSpins = 1 << 14;
        for (int i = 0; i < kSpins && !ready(); ++i) Relax();
        lock.lock();
        changed_.wait(lock, ready);
    }

    Status Outcome() const {
        if (error_) std::rethrow_exception(error_);
        if (failed_) return Status::Failure(failure_);
        return Status::Success();
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

    void Fail(std::string reason, std::exception_ptr error) {
        if (!failed_) {
            failed_ = true;
            failure_ = std::move(reason);
            error_ = std::move(error);
        }
        changed_.notify_all();
    }

    // The lines of one segment into csv, split as the line reader splits them: at each line
    // feed, a carriage return right before it going with it; a last line without a line feed
    // (the end of the file) keeps its bytes.
    std::size_t WriteLines(const Segment& segment, CellLineWriter& writer, std::vector<char>& csv,
                           std::uint64_t& cells) const {
        constexpr std::size_t kUsualLineLength = 64;
        if (csv.size() < kSegmentLines * kUsualLineLength) csv.resize(kSegmentLines * kUsualLineLength);
        const char* at = segment.block->bytes.data() + segment.begin;
        const char* const end = segment.block->bytes.data() + segment.end;
        GridCursor cursor = segment.first;
        std::size_t length = 0;
        cells = 0;
        while (at < end) {
            const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            std::size_t size = static_cast<std::size_t>((feed != nullptr ? feed : end) - at);
            if (feed != nullptr && size > 0 && at[size - 1] == '\r') --size;
            // a tuple without a comma holds no value: it takes its place and writes nothing
            const auto* comma = static_cast<const char*>(std::memchr(at, ',', size));
            const std::string_view value =
                comma != nullptr ? std::string_view(comma + 1, static_cast<std::size_t>(at + size - comma - 1))
                                 : std::string_view();
            if (csv.size() - length < kMaxCsvLineLength) csv.resize(csv.size() * 2);
            char* const line = csv.data() + length;
            char* const lineEnd = writer.Write(line, cursor.row, cursor.column, value, comma != nullptr);
            cells += lineEnd != line ? 1 : 0;
            length = static_cast<std::size_t>(lineEnd - csv.data());
            cursor.Advance(tables_.lowX, tables_.highX);
            at = feed != nullptr ? feed + 1 : end;
        }
        return length;
    }

    void HelperLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        try {
            CellLineWriter writer(tables_);
            std::vector<char> csv;
            for (;;) {
                Await(lock, [&] { return stopping_ || failed_ || taken_ < published_; });
                if (stopping_ || failed_) return;
                const Segment segment = segments_[taken_ % segments_.size()];
                ++taken_;
                changed_.notify_all();
                lock.unlock();
                std::uint64_t cells = 0;
                const std::size_t length = WriteLines(segment, writer, csv, cells);
                lock.lock();
                // the block's bytes are no longer needed for this segment
                --blocks_[static_cast<std::size_t>(segment.block - blocks_.get())].pending;
                changed_.notify_all();
                Await(lock, [&] { return stopping_ || failed_ || sunk_ == segment.sequence; });
                if (stopping_ || failed_) return;
                lock.unlock();
                Status written = length == 0 ? Status::Success() : sink_.Write(std::string_view(csv.data(), length));
                lock.lock();
                if (!written.ok()) {
                    Fail(written.reason(), nullptr);
                    return;
                }
                cells_ += cells;
                ++sunk_;
                changed_.notify_all();
            }
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            Fail(std::string(), std::current_exception());
        }
    }

    const WalkTables& tables_;
    CsvSink& sink_;
    std::unique_ptr<Block[]> blocks_;
    std::size_t blockCount_ = 0;
    std::vector<Segment> segments_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // changed under the mutex only, read without it while a thread waits
    std::uint64_t acquired_ = 0;                // blocks handed to the reading thread
    std::atomic<std::uint64_t> published_{0};  // segments published
    std::atomic<std::uint64_t> taken_{0};      // segments taken by a helper
    std::atomic<std::uint64_t> sunk_{0};       // segments whose lines are with the sink
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::string failure_;
    std::exception_ptr error_;
    std::uint64_t cells_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace

Status WalkGmlInParallel(DemInputFile& input, const WalkTables& tables, CsvSink& sink, unsigned helpers,
                         std::uint64_t& cellsWritten, bool& started) {
    started = false;
    std::unique_ptr<Pipeline> pipeline;
    try {
        pipeline = std::make_unique<Pipeline>(tables, sink, std::max(helpers, 1u));
    } catch (const std::system_error&) {
        // no thread to be had
        return Status::Success();
    }
    started = true;
    Pipeline& pipe = *pipeline;

    const std::int64_t lowX = tables.lowX;
    const std::int64_t highX = tables.highX;
    const std::int64_t highY = tables.highY;
    GridCursor cursor{tables.plan.header.startX, tables.plan.header.startY};
    bool inList = false;

    input.Rewind();
    Block* block = pipe.AcquireBlock();
    if (block == nullptr) return pipe.Failure();
    bool atEnd = false;
    for (;;) {
        while (!atEnd && block->size < block->bytes.size()) {
            std::size_t got = 0;
            if (!input.ReadBytes(block->bytes.data() + block->size, block->bytes.size() - block->size, got)) {
                atEnd = true;
            }
            block->size += got;
        }
        // the complete lines: up to the last line feed, and at the end of the file the rest
        std::size_t complete = block->size;
        if (!atEnd) {
            while (complete > 0 && block->bytes[complete - 1] != '\n') --complete;
            if (complete == 0) {
                // a line longer than the block: the block grows until it holds the line whole
                block->bytes.resize(block->bytes.size() * 2);
                continue;
            }
        }

        const char* const base = block->bytes.data();
        Segment segment;
        std::uint64_t segmentLines = 0;
        // markers start with '<', which a tuple line does not hold, so only lines with a '<'
        // are looked at as text
        auto nextMarkup = [&](std::size_t from) {
            const void* found = std::memchr(base + from, '<', complete - from);
            return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - base) : complete;
        };
        // the start of the line that holds position `at`, looked for from `from` on
        auto lineStart = [&](std::size_t from, std::size_t at) {
            while (at > from && base[at - 1] != '\n') --at;
            return at;
        };
        // the end of the last line with a line feed: only at the end of the file can a line
        // without one follow
        const std::size_t lastFeedEnd = atEnd ? lineStart(0, complete) : complete;
        std::size_t markup = nextMarkup(0);
        std::size_t markupLine = lineStart(0, markup);
        for (std::size_t at = 0; at < complete;) {
            // lines with a line feed and without a '<' up to runEnd: taken in bulk
            const std::size_t runEnd = std::min(markupLine, lastFeedEnd);
            if (at < runEnd) {
                if (!inList || cursor.row > highY) {
                    // none of them is a data line
                    if (segmentLines != 0) {
                        if (!pipe.Publish(segment, *block)) return pipe.Failure();
                        segmentLines = 0;
                    }
                    at = runEnd;
                    continue;
                }
                if (cursor.column >= lowX && cursor.column <= highX) {
                    // the lines of about kSegmentBytes, counted, without a look at each
                    std::size_t chunkEnd = runEnd;
                    if (runEnd - at > kSegmentBytes) {
                        const void* feed = std::memchr(base + at + kSegmentBytes - 1, '\n', runEnd - at - kSegmentBytes + 1);
                        chunkEnd = static_cast<std::size_t>(static_cast<const char*>(feed) - base) + 1;
                    }
                    std::uint64_t lines = CountLineFeeds(base + at, chunkEnd - at);
                    const std::uint64_t cells = CellsLeft(cursor, lowX, highX, highY);
                    if (lines > cells) {
                        // the grid ends inside: the lines after its last cell are no cells
                        lines = cells;
                        chunkEnd = at;
                        for (std::uint64_t i = 0; i < lines; ++i) {
                            chunkEnd = static_cast<std::size_t>(
                                           static_cast<const char*>(std::memchr(base + chunkEnd, '\n', runEnd - chunkEnd)) - base) + 1;
                        }
                    }
                    if (segmentLines == 0) {
                        segment.begin = at;
                        segment.first = cursor;
                    }
                    segment.end = chunkEnd;
                    segmentLines += lines;
                    AdvanceBy(cursor, lines, lowX, highX);
                    if (segment.end - segment.begin >= kSegmentBytes) {
                        if (!pipe.Publish(segment, *block)) return pipe.Failure();
                        segmentLines = 0;
                    }
                    at = chunkEnd;
                    continue;
                }
            }
            const void* feed = std::memchr(base + at, '\n', complete - at);
            const std::size_t lineEnd =
                feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - base) : complete;
            const std::size_t next = feed != nullptr ? lineEnd + 1 : complete;
            bool dataLine = inList;
            bool opensList = false;
            if (markup < lineEnd) {
                const std::string_view line(base + at, lineEnd - at);
                if (Contains(line, "</gml:tupleList>")) {
                    inList = false;
                    dataLine = false;
                }
                opensList = Contains(line, "<gml:tupleList>");
                markup = next < complete ? nextMarkup(next) : complete;
                markupLine = lineStart(next, markup);
            }
            if (dataLine && cursor.row <= highY) {
                if (segmentLines == 0) {
                    segment.begin = at;
                    segment.first = cursor;
                }
                segment.end = next;
                ++segmentLines;
                cursor.Advance(lowX, highX);
                if (segmentLines == kSegmentLines) {
                    if (!pipe.Publish(segment, *block)) return pipe.Failure();
                    segmentLines = 0;
                }
            } else if (segmentLines != 0) {
                if (!pipe.Publish(segment, *block)) return pipe.Failure();
                segmentLines = 0;
            }
            if (opensList) inList = true;
            at = next;
        }
        // a segment ends with its block
        if (segmentLines != 0 && !pipe.Publish(segment, *block)) return pipe.Failure();
        if (atEnd) break;

        // the line that goes on beyond this block starts the next one
        Block* following = pipe.AcquireBlock();
        if (following == nullptr) return pipe.Failure();
        const std::size_t carried = block->size - complete;
        if (following->bytes.size() < std::max(kBlockSize, carried * 2)) following->bytes.resize(std::max(kBlockSize, carried * 2));
        std::memcpy(following->bytes.data(), block->bytes.data() + complete, carried);
        following->size = carried;
        block = following;
    }

    if (!input.ReadError().empty()) {
        (void)pipe.Failure();
        return Status::Failure("read error: " + input.ReadError());
    }
    if (inList) {
        (void)pipe.Failure();
        // the scan order and start point stand after the list, so its cells cannot be placed
        return Status::Failure("the file is damaged: it ends inside the tuple list");
    }
    return pipe.Finish(cellsWritten);
}

}  // namespace quorlin
