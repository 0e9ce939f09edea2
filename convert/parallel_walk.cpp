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

#include "common/text_line_reader.h"
#include "convert/tuple_list.h"
#include "demxml/line_reader.h"

namespace quorlin {
namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
// lines per segment: enough to make the hand-over cheap, few enough to keep every helper busy;
// runs of tuple lines are cut into segments of about this many bytes. Each hand-over may wake
// a sleeping thread, which on a virtual machine takes tens of microseconds: 64 KiB gave the
// 3000 x 2000 tile a tenth less wall-clock time than 32 KiB, 128 KiB a little less again but
// over 10 MiB of memory with the helpers' two buffers each.
constexpr std::uint64_t kSegmentLines = 4096;
constexpr std::size_t kSegmentBytes = 64 * 1024;

// Where the first line of [0, size) that is longer than the reader takes starts, or size when
// none is; the last line needs no line feed.
std::size_t FindOverlongLine(const char* base, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        const LineEnd end = FindLineEnd(base + at, size - at);
        if (ExceedsLineLimit(end.length)) return at;
        at += end.next;
    }
    return size;
}

// segments published and not yet taken by a helper
constexpr std::size_t kMaxWaitingSegments = 64;
// Segments taken and not yet with the sink: a helper holds at most two, the one it writes and
// the one it wrote last (it takes a third only once the first is with the sink), so with up
// to kMaxHelpers helpers fewer than this many, and each has a place of its own in written_.
constexpr std::size_t kMaxUnsunkSegments = 32;
constexpr unsigned kMaxHelpers = (kMaxUnsunkSegments - 1) / 2;
static_assert(kMaxWalkHelpersBl <= kMaxHelpers && kMaxWalkHelpersZone <= kMaxHelpers);

// A thread's sleep until another one has changed what it waits for: the "event count" way.
// The waiter reads the count, then looks whether what it waits for holds, and sleeps only
// while the count is still the one it read; a thread that changes what another waits for
// raises the count after the change and wakes the sleepers. So a change between the look and
// the sleep cannot go unseen, and a sleeper costs nothing until it is woken.
class Wakeup {
public:
    // Returns once ready() holds. ready() reads atomics only, which the waking thread changes
    // before its Wake call.
    template <typename Ready>
    void Await(Ready ready) {
        for (;;) {
            const std::uint32_t seen = count_.load(std::memory_order_acquire);
            if (ready()) return;
            SleepWhile(seen);
        }
    }
    void WakeOne() { Wake(false); }
    void WakeAll() { Wake(true); }

private:
#if defined(_WIN32)
    // where libstdc++ 12 has no futex (mingw-w64), its wait on an atomic can miss a
    // notification that comes between its look at the value and its sleep: there a condition
    // variable does the sleeping, and the count changes under its mutex
    void SleepWhile(std::uint32_t seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return count_.load(std::memory_order_acquire) != seen; });
    }
    void Wake(bool all) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            count_.fetch_add(1, std::memory_order_release);
        }
        if (all) {
            changed_.notify_all();
        } else {
            changed_.notify_one();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
#else
    // std::atomic::wait spins a few rounds (libstdc++: 12 pauses and 4 yields) before it
    // sleeps on the futex; a notification without a sleeper makes no system call
    void SleepWhile(std::uint32_t seen) { count_.wait(seen, std::memory_order_acquire); }
    void Wake(bool all) {
        count_.fetch_add(1, std::memory_order_release);
        if (all) {
            count_.notify_all();
        } else {
            count_.notify_one();
        }
    }
#endif
    std::atomic<std::uint32_t> count_{0};
};

struct Block {
    std::vector<char> bytes;
    std::size_t size = 0;
    // the segments whose lines are not yet written, and one more while the reading thread
    // fills the block: it is free again once this is 0
    std::atomic<std::uint32_t> holds{0};
};

// A run of data lines in one block: bytes [begin, end), the first one's cell at `first`.
struct Segment {
    Block* block = nullptr;
    std::size_t begin = 0;
    std::size_t end = 0;
    GridCursor first;
    std::uint64_t sequence = 0;
};

// The CSV lines of one segment, written by a helper.
struct CsvBlock {
    std::vector<char> bytes;
    // the lines wait for the sink: the helper does not write into it again until they are
    // with the sink
    std::atomic<bool> waiting{false};
};

// What a helper owns: it writes into its two blocks by turns, so that it goes on with the
// next segment while the lines of the last one wait for the sink.
struct Helper {
    CsvBlock csv[2];
    Wakeup wakeup;  // for a block that no longer waits
};

// A segment whose lines are written and not yet with the sink.
struct Written {
    std::atomic<bool> ready{false};
    CsvBlock* csv = nullptr;
    Helper* owner = nullptr;
    std::size_t length = 0;
    std::uint64_t cells = 0;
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
        helpers_ = std::make_unique<Helper[]>(helpers);
        helperCount_ = helpers;
        try {
            for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this, i] { HelperLoop(helpers_[i]); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~Pipeline() { Stop(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The next block of the ring once no segment refers to it, held by the reading thread
    // until LeaveBlock; nullptr once the CSV can no longer be written.
    Block* AcquireBlock() {
        Block& block = blocks_[acquired_++ % blockCount_];
        readerWakeup_.Await([&] { return failed_ || block.holds.load(std::memory_order_acquire) == 0; });
        if (failed_) return nullptr;
        block.size = 0;
        block.holds.store(1, std::memory_order_relaxed);
        return &block;
    }

    // The reading thread adds no more segments to the block.
    void LeaveBlock(Block& block) { block.holds.fetch_sub(1, std::memory_order_release); }

    // False once the CSV can no longer be written.
    bool Publish(Segment segment, Block& block) {
        // only this thread publishes, so the room seen stays
        readerWakeup_.Await([&] { return failed_ || published_ - taken_ < segments_.size(); });
        if (failed_) return false;
        segment.block = &block;
        block.holds.fetch_add(1, std::memory_order_relaxed);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            segment.sequence = published_;
            segments_[published_ % segments_.size()] = segment;
            published_.store(published_ + 1);
        }
        segmentWakeup_.WakeOne();
        return true;
    }

    // Waits until every line is with the sink.
    Status Finish(std::uint64_t& cellsWritten) {
        const std::uint64_t all = published_;
        finishing_ = true;
        readerWakeup_.Await([&] { return failed_ || sunk_ == all; });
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
    Status Outcome() const {
        if (error_) std::rethrow_exception(error_);
        if (failed_) return Status::Failure(failure_);
        return Status::Success();
    }

    void WakeEveryone() {
        readerWakeup_.WakeAll();
        segmentWakeup_.WakeAll();
        for (unsigned i = 0; i < helperCount_; ++i) helpers_[i].wakeup.WakeAll();
    }

    void Stop() {
        stopping_ = true;
        WakeEveryone();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

    void Fail(std::string reason, std::exception_ptr error) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failed_) {
                failure_ = std::move(reason);
                error_ = std::move(error);
                failed_ = true;
            }
        }
        WakeEveryone();
    }

    // The lines of one segment into csv, split as the line reader splits them (FindLineEnd).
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
            const LineEnd tuple = FindLineEnd(at, static_cast<std::size_t>(end - at));
            const TupleValue value = ValueOfTuple(std::string_view(at, tuple.length));
            if (csv.size() - length < kMaxCsvLineLength) csv.resize(csv.size() * 2);
            char* const line = csv.data() + length;
            char* const lineEnd = writer.Write(line, cursor.row, cursor.column, value.text, value.present);
            cells += lineEnd != line ? 1 : 0;
            length = static_cast<std::size_t>(lineEnd - csv.data());
            // every line of a segment is a data line (TupleList::Take)
            cursor.Advance(tables_.lowX, tables_.highX);
            at += tuple.next;
        }
        return length;
    }

    // The next segment to write; false once the walk ends.
    bool Take(Segment& segment) {
        for (;;) {
            segmentWakeup_.Await([&] { return stopping_ || failed_ || taken_ < published_; });
            if (stopping_ || failed_) return false;
            bool wasFull = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                // another helper may have been first
                if (taken_ == published_) continue;
                segment = segments_[taken_ % segments_.size()];
                wasFull = published_ - taken_ == segments_.size();
                taken_.store(taken_ + 1);
            }
            if (wasFull) readerWakeup_.WakeOne();
            return true;
        }
    }

    // Hands the written segments to the sink, in the order of the file, as long as the next
    // one is ready, on whichever helper's thread gets there: one at a time holds the right to
    // (sinking_), and a helper that readies a segment while another holds it leaves the
    // segment to that one. So no helper waits for its turn, and no wake-up lies between one
    // segment's hand-over and the next one's. The holder looks at the next segment again
    // after it gives the right back: a segment readied meanwhile (seq_cst: readied before the
    // other helper found the right taken, so before it was given back) is seen then.
    void Sink() {
        while (!sinking_.exchange(true)) {
            for (;;) {
                const std::uint64_t next = sunk_.load(std::memory_order_relaxed);
                Written& written = written_[next % kMaxUnsunkSegments];
                if (!written.ready.load(std::memory_order_acquire)) break;
                if (written.length != 0) {
                    Status s = sink_.Write(std::string_view(written.csv->bytes.data(), written.length));
                    if (!s.ok()) {
                        Fail(s.reason(), nullptr);
                        return;
                    }
                }
                cells_ += written.cells;
                if (written.length != 0) sink_.CellsWritten(cells_);
                written.ready.store(false, std::memory_order_relaxed);
                written.csv->waiting.store(false, std::memory_order_release);
                written.owner->wakeup.WakeOne();
                sunk_ = next + 1;
                // the reading thread waits for the last one only once it has published all
                if (finishing_) readerWakeup_.WakeOne();
            }
            sinking_ = false;
            if (!written_[sunk_ % kMaxUnsunkSegments].ready) return;
        }
    }

    void HelperLoop(Helper& self) {
        try {
            CellLineWriter writer(tables_);
            for (unsigned turn = 0;; turn ^= 1) {
                CsvBlock& csv = self.csv[turn];
                // the lines written into it the time before last must be with the sink
                self.wakeup.Await([&] { return stopping_ || failed_ || !csv.waiting.load(std::memory_order_acquire); });
                Segment segment;
                if (stopping_ || failed_ || !Take(segment)) return;
                std::uint64_t cells = 0;
                const std::size_t length = WriteLines(segment, writer, csv.bytes, cells);
                // the block's bytes are no longer needed for this segment
                if (segment.block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) readerWakeup_.WakeOne();
                // unsunk segments lie within [sunk_, taken_), fewer than kMaxUnsunkSegments
                Written& written = written_[segment.sequence % kMaxUnsunkSegments];
                written.csv = &csv;
                written.owner = &self;
                written.length = length;
                written.cells = cells;
                csv.waiting.store(true, std::memory_order_relaxed);
                written.ready = true;
                Sink();
            }
        } catch (...) {
            Fail(std::string(), std::current_exception());
        }
    }

    const WalkTables& tables_;
    CsvSink& sink_;
    std::unique_ptr<Block[]> blocks_;
    std::size_t blockCount_ = 0;
    std::uint64_t acquired_ = 0;  // blocks handed to the reading thread

    // the segments published and not yet taken, changed under the mutex (which also guards
    // the failure), read without it by a waiting thread
    std::mutex mutex_;
    std::vector<Segment> segments_;
    std::atomic<std::uint64_t> published_{0};  // segments published
    std::atomic<std::uint64_t> taken_{0};      // segments taken by a helper
    // the written segments, by sequence; those before sunk_ are with the sink, changed by
    // the holder of sinking_ only, as are the cells
    Written written_[kMaxUnsunkSegments];
    std::atomic<bool> sinking_{false};
    std::atomic<std::uint64_t> sunk_{0};
    std::uint64_t cells_ = 0;
    std::atomic<bool> finishing_{false};  // every segment is published
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::string failure_;
    std::exception_ptr error_;

    // the reading thread waits for a free block, a free place among the segments or, at the
    // end, the last segment's hand-over; an idle helper for a segment, and each helper (in
    // its own Helper) for a CSV block whose lines are with the sink
    Wakeup readerWakeup_;
    Wakeup segmentWakeup_;
    std::unique_ptr<Helper[]> helpers_;
    unsigned helperCount_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace

std::optional<Status> WalkGmlInParallel(DemInputFile& input, const WalkTables& tables, CsvSink& sink, unsigned helpers,
                                        std::uint64_t& cellsWritten) {
    std::unique_ptr<Pipeline> pipeline;
    try {
        pipeline = std::make_unique<Pipeline>(tables, sink, std::clamp(helpers, 1u, kMaxHelpers));
    } catch (const std::system_error&) {
        // no thread to be had
        return std::nullopt;
    }
    Pipeline& pipe = *pipeline;

    // the rules of the list are those of the walk on one thread; every line goes through
    // list.Take, except runs of lines without markup that the list takes in bulk
    TupleList list(tables);

    input.Rewind();
    Block* block = pipe.AcquireBlock();
    if (block == nullptr) return pipe.Failure();
    bool atEnd = false;
    std::uint64_t blockOffset = 0;  // where the block's first byte stands in the input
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
            complete = StartOfLine(block->bytes.data(), block->size);
            if (complete == 0) {
                // a line longer than the block: the block grows until it holds the line whole,
                // up to the longest line the reader takes
                if (ExceedsLineLimitWhateverFollows(block->size)) {
                    (void)pipe.Failure();
                    input.RefuseLongLineAt(blockOffset);
                    return input.ReadFailure();
                }
                block->bytes.resize(block->bytes.size() * 2);
                continue;
            }
        }
        // only a block grown for a long line can hold a line beyond the limit whole
        if (ExceedsLineLimit(block->bytes.size())) {
            if (const std::size_t overlong = FindOverlongLine(block->bytes.data(), complete); overlong < complete) {
                (void)pipe.Failure();
                input.RefuseLongLineAt(blockOffset + overlong);
                return input.ReadFailure();
            }
        }

        const char* const base = block->bytes.data();
        Segment segment;
        std::uint64_t segmentLines = 0;
        auto publish = [&] {
            segmentLines = 0;
            return pipe.Publish(segment, *block);
        };
        // only lines with a kMarkupStart are looked at as text
        auto nextMarkup = [&](std::size_t from) {
            const void* found = std::memchr(base + from, kMarkupStart, complete - from);
            return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - base) : complete;
        };
        // the start of the line that holds position `at`, looked for from `from` on
        auto lineStart = [&](std::size_t from, std::size_t at) { return from + StartOfLine(base + from, at - from); };
        // the end of the last line with a line feed: only at the end of the file can a line
        // without one follow
        const std::size_t lastFeedEnd = atEnd ? lineStart(0, complete) : complete;
        std::size_t markup = nextMarkup(0);
        std::size_t markupLine = lineStart(0, markup);
        for (std::size_t at = 0; at < complete;) {
            // lines with a line feed and without markup up to runEnd: taken in bulk
            const std::size_t runEnd = std::min(markupLine, lastFeedEnd);
            if (at < runEnd) {
                if (!list.TakesPlainLines()) {
                    // none of them is a data line, and none changes anything
                    if (segmentLines != 0 && !publish()) return pipe.Failure();
                    at = runEnd;
                    continue;
                }
                if (list.CanCountPlainLines()) {
                    // the lines of about kSegmentBytes, counted, without a look at each
                    std::size_t chunkEnd = runEnd;
                    if (runEnd - at > kSegmentBytes) {
                        // every line of the run has its line feed
                        const std::size_t from = at + kSegmentBytes - 1;
                        chunkEnd = from + FindLineEnd(base + from, runEnd - from).next;
                    }
                    const GridCursor first = list.cursor();
                    const std::uint64_t lines = CountLineFeeds(base + at, chunkEnd - at);
                    // at least one: the cursor is on a cell up to row highY
                    const std::uint64_t data = list.TakePlainLines(lines);
                    if (data < lines) {
                        // the grid ends inside: the lines after its last cell are none
                        chunkEnd = at;
                        for (std::uint64_t i = 0; i < data; ++i) {
                            chunkEnd += FindLineEnd(base + chunkEnd, runEnd - chunkEnd).next;
                        }
                    }
                    if (segmentLines == 0) {
                        segment.begin = at;
                        segment.first = first;
                    }
                    segment.end = chunkEnd;
                    segmentLines += data;
                    if (segment.end - segment.begin >= kSegmentBytes && !publish()) return pipe.Failure();
                    at = chunkEnd;
                    continue;
                }
            }
            const LineEnd lineEnd = FindLineEnd(base + at, complete - at);
            const std::size_t next = at + lineEnd.next;
            const std::string_view line(base + at, lineEnd.length);
            // a line's end holds no kMarkupStart
            const bool markupHere = markup < next;
            if (markupHere) {
                markup = next < complete ? nextMarkup(next) : complete;
                markupLine = lineStart(next, markup);
            }
            GridCursor cell;
            if (list.Take(line, markupHere, cell)) {
                if (segmentLines == 0) {
                    segment.begin = at;
                    segment.first = cell;
                }
                segment.end = next;
                ++segmentLines;
                if (segmentLines == kSegmentLines && !publish()) return pipe.Failure();
            } else if (segmentLines != 0 && !publish()) {
                return pipe.Failure();
            }
            at = next;
        }
        // a segment ends with its block
        if (segmentLines != 0 && !publish()) return pipe.Failure();
        if (atEnd) break;

        // the line that goes on beyond this block starts the next one
        Block* following = pipe.AcquireBlock();
        if (following == nullptr) return pipe.Failure();
        const std::size_t carried = block->size - complete;
        if (following->bytes.size() < std::max(kBlockSize, carried * 2))
            following->bytes.resize(std::max(kBlockSize, carried * 2));
        std::memcpy(following->bytes.data(), block->bytes.data() + complete, carried);
        following->size = carried;
        pipe.LeaveBlock(*block);
        block = following;
        blockOffset += complete;
    }

    if (!input.ReadError().empty()) {
        (void)pipe.Failure();
        return input.ReadFailure();
    }
    if (Status ended = list.AtEnd(); !ended.ok()) {
        (void)pipe.Failure();
        return ended;
    }
    return pipe.Finish(cellsWritten);
}

}  // namespace quorlin
