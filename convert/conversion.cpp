#include "convert/conversion.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/platform_console.h"
#include "common/rereadable_stream.h"
#include "convert/elevation_grid.h"
#include "convert/output_file.h"
#include "demxml/header_scan.h"
#include "demxml/line_reader.h"

namespace quorlin {

DemSource DemSource::File(std::string path) {
    DemSource source;
    source.kind_ = Kind::File;
    source.path_ = std::move(path);
    return source;
}

DemSource DemSource::Text(std::string text) {
    DemSource source;
    source.kind_ = Kind::Text;
    source.text_ = std::move(text);
    return source;
}

DemSource DemSource::StandardInput() {
    DemSource source;
    source.kind_ = Kind::StandardInput;
    return source;
}

DemSource DemSource::Stream(ByteSource& bytes, std::uint64_t sizeBytes) {
    DemSource source;
    source.kind_ = Kind::Stream;
    source.stream_ = &bytes;
    source.streamSize_ = sizeBytes;
    return source;
}

namespace {

class CsvFileDestination final : public CsvDestination {
public:
    explicit CsvFileDestination(std::string path) : path_(std::move(path)) {}
    Status Open(const ConversionPlan&) override { return file_.Create(path_); }
    Status Write(std::string_view bytes) override { return file_.Write(bytes); }
    Status Commit() override { return file_.Commit(); }
    void Abandon() override { file_.Abandon(); }
    std::string FilePath() const override { return path_; }

private:
    std::string path_;
    AtomicOutputFile file_;
};

class StandardOutputDestination final : public CsvDestination {
public:
    Status Open(const ConversionPlan&) override {
        // the lines carry their own CR LF
        SetBinaryMode(stdout);
        return Status::Success();
    }
    Status Write(std::string_view bytes) override {
        if (bytes.empty()) return Status::Success();
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            return Status::Failure(Tr("cannot write to standard output"));
        }
        return Status::Success();
    }
    Status Commit() override {
        if (std::fflush(stdout) != 0) return Status::Failure(Tr("cannot write to standard output"));
        return Status::Success();
    }
    void Abandon() override { std::fflush(stdout); }
    bool CanTakeBackLines() const override { return false; }
};

// The process's standard input as bytes, read once.
class StandardInputBytes final : public ByteSource {
public:
    StandardInputBytes() { SetBinaryMode(stdin); }
    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = std::fread(buffer, 1, size, stdin);
        if (got == 0 && std::ferror(stdin) != 0) return Status::Failure(Tr("cannot read standard input"));
        return Status::Success();
    }
    Status Rewind() override { return Status::Failure(Tr("standard input cannot be read a second time")); }
};

// After a walk: the destination committed when the walk succeeded, abandoned when the walk or
// the commit failed.
ConversionResult Finish(const Status& walked, TileDestination& destination, ConversionCounts counts) {
    if (!walked.ok()) {
        destination.Abandon();
        return walked;
    }
    if (Status s = destination.Commit(); !s.ok()) {
        destination.Abandon();
        return s;
    }
    return counts;
}

// The walk of an opened destination: its cells into its grid, or its lines to `lines` (the
// destination's own, or one in front of them).
Status WalkInto(DemInputFile& input, const ConversionPlan& plan, TileDestination& destination, CsvSink* lines,
                const ConversionChoices& choices, std::uint64_t& cells) {
    if (ElevationGrid* grid = destination.Grid()) return WalkGrid(input, plan, *grid, cells, choices.fillNoData);
    return WalkGrid(input, plan, choices.skipCount, *lines, cells, choices.threads, choices.fillNoData);
}

// The plan settled, the destination opened, the walk, and the commit; the destination ends
// abandoned when any of them fails after it was opened.
ConversionResult WalkPlanned(DemInputFile& input, const ConversionPlan& plan, TileDestination& destination,
                             const ConversionChoices& choices, ReadProgress* progress) {
    if (Status s = destination.Open(plan); !s.ok()) return s;
    // the walk's pass is the long one; the header's, before it, is a fast scan
    input.ReportProgressTo(progress);
    std::uint64_t cells = 0;
    Status walked = WalkInto(input, plan, destination, destination.Lines(), choices, cells);
    return Finish(walked, destination, ConversionCounts{cells, input.BytesRead()});
}

Status PlanConversion(DemInputFile& input, const ConversionChoices& choices, ConversionPlan& plan) {
    return PlanConversion(input, ZoneSettings{choices.settings.get(), choices.settingsPath, choices.settingsProblem},
                          choices.zone, plan);
}

// The usual passes over an opened input: the header first, so that a file that is no tile
// leaves nothing behind, then the walk.
ConversionResult ConvertOpened(DemInputFile& input, TileDestination& destination, const ConversionChoices& choices,
                               ReadProgress* progress) {
    ConversionPlan plan;
    input.ReportProgressTo(nullptr);
    if (Status s = PlanConversion(input, choices, plan); !s.ok()) return s;
    plan.inputBytes = input.InputSize();
    return WalkPlanned(input, plan, destination, choices, progress);
}

// A stream is decompressed or received while it is read, and a second pass over it costs a
// second decompression or a copy. In a "gml:" tile the scan order and the start point stand
// after the tuple list, so the header alone would take a whole pass. Instead the walk runs at
// once with the header as it stands before the list and the common scan order and start
// point (and the root's end tag after them), and the tail of the file tells afterwards whether
// that was right. The lines between
// hold neither a "<" nor the datum marker, and the header scan looks at no other lines, so
// the header of the first part and the tail together gives exactly the header of the whole
// file. When it differs from the one assumed, the lines are dropped and the usual passes run.
constexpr std::string_view kListOpening = "<gml:tupleList>";
constexpr std::string_view kDatumMarker = "fguuid:jgd";
constexpr std::string_view kAssumedTail =
    "</gml:tupleList>\n<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n<gml:startPoint>0 "
    "0</gml:startPoint>\n";
// what is held in memory: the start of the stream (enough to rewind the reader's first block
// without reading the stream again) and the tail
constexpr std::size_t kKeptBytes = 384 * 1024;
constexpr std::size_t kMaxTailBytes = 256 * 1024;
constexpr std::size_t kMaxHeadBytes = 128 * 1024;

// Serves a source's bytes again from memory while they fit, and watches the bytes after the
// header part for the first line that the header scan would look at. It is read on one
// thread; whether the tail is lost may be asked from any.
class WatchedSource final : public ByteSource {
public:
    explicit WatchedSource(ByteSource& inner) : inner_(inner) {}

    // Reads up to the end of the first line holding the tuple list's opening tag; false when
    // there is none near the start (or the source fails), and the reading goes on as usual.
    bool FindHead() {
        std::size_t searched = 0;
        for (;;) {
            const std::size_t at = kept_.find(kListOpening, searched);
            if (at != std::string::npos) {
                if (const LineEnd end = FindLineEnd(kept_.data() + at, kept_.size() - at); end.fed) {
                    headEnd_ = at + end.next;
                    watchedUpTo_ = headEnd_;
                    Watch(std::string_view(kept_).substr(headEnd_), headEnd_);
                    return true;
                }
            } else {
                searched = kept_.size() >= kListOpening.size() ? kept_.size() - kListOpening.size() + 1 : 0;
            }
            if (kept_.size() >= kMaxHeadBytes || innerEnded_) return false;
            if (!Pull()) return false;
        }
    }

    std::string_view Head() const { return std::string_view(kept_).substr(0, headEnd_); }
    const std::string& Tail() const { return tail_; }
    // The tail could not be told from the lines before it (too long, or the source failed).
    bool Lost() const { return lost_.load(std::memory_order_relaxed); }

    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (position_ < kept_.size()) {
            got = std::min(size, static_cast<std::size_t>(kept_.size() - position_));
            std::memcpy(buffer, kept_.data() + position_, got);
            position_ += got;
            return Status::Success();
        }
        if (keeping_) {
            if (!Pull()) return failure_;
            return Read(buffer, size, got);
        }
        if (Status s = inner_.Read(buffer, size, got); !s.ok()) {
            Lose();
            return s;
        }
        Watch(std::string_view(buffer, got), position_);
        position_ += got;
        return Status::Success();
    }

    Status Rewind() override {
        position_ = 0;
        if (keeping_) return Status::Success();  // everything read so far is still here
        kept_.clear();
        return inner_.Rewind();
    }

private:
    void Lose() { lost_.store(true, std::memory_order_relaxed); }

    // Appends the next block of the source to what is kept; false at its end or a failure.
    bool Pull() {
        char block[64 * 1024];
        std::size_t got = 0;
        failure_ = inner_.Read(block, sizeof block, got);
        if (!failure_.ok()) {
            Lose();
            return false;
        }
        if (got == 0) {
            innerEnded_ = true;
            return false;
        }
        const std::size_t offset = kept_.size();
        kept_.append(block, got);
        if (headEnd_ != 0) Watch(std::string_view(block, got), offset);
        if (kept_.size() > kKeptBytes) keeping_ = false;
        return true;
    }

    // Looks at the bytes from `offset` of the stream on, each once.
    void Watch(std::string_view bytes, std::uint64_t offset) {
        if (headEnd_ == 0 || Lost()) return;
        if (offset + bytes.size() <= watchedUpTo_) return;
        if (offset < watchedUpTo_) {
            bytes.remove_prefix(static_cast<std::size_t>(watchedUpTo_ - offset));
        }
        watchedUpTo_ += bytes.size();
        if (inTail_) {
            tail_.append(bytes);
            if (tail_.size() > kMaxTailBytes) Lose();
            return;
        }
        // the datum marker may begin in the bytes before this block, on the same line; such a
        // marker lies in the seam of the two, which is shorter than the marker past the block's start
        const std::size_t keep = kDatumMarker.size() - 1;
        const std::size_t angle = bytes.find('<');
        std::size_t datumInBytes = bytes.find(kDatumMarker);
        if (!carry_.empty() && (carry_ + std::string(bytes.substr(0, keep))).find(kDatumMarker) != std::string::npos) {
            datumInBytes = 0;
        }
        const std::size_t hit = std::min(angle, datumInBytes);
        if (hit != std::string::npos) {
            // the tail starts with the line that holds the hit, which may have begun before
            if (const std::size_t lineStart = StartOfLine(bytes.data(), hit); lineStart > 0) {
                tail_.assign(bytes.substr(lineStart));
            } else {
                tail_ = line_ + std::string(bytes);
            }
            inTail_ = true;
            if (tail_.size() > kMaxTailBytes) Lose();
            return;
        }
        if (const std::size_t lastLine = StartOfLine(bytes.data(), bytes.size()); lastLine == 0) {
            line_.append(bytes);
            if (line_.size() > kMaxTailBytes) Lose();
        } else {
            line_.assign(bytes.substr(lastLine));
        }
        if (bytes.size() >= keep) {
            carry_.assign(bytes.substr(bytes.size() - keep));
        } else {
            carry_.append(bytes);
            if (carry_.size() > keep) carry_.erase(0, carry_.size() - keep);
        }
    }

    ByteSource& inner_;
    std::string kept_;  // the stream from its first byte, while keeping_
    bool keeping_ = true;
    bool innerEnded_ = false;
    Status failure_ = Status::Success();
    std::uint64_t position_ = 0;  // of the next byte served
    std::size_t headEnd_ = 0;     // 0 until the head is found
    std::uint64_t watchedUpTo_ = 0;
    bool inTail_ = false;
    std::atomic<bool> lost_{false};
    std::string line_;   // the current line so far, before the tail
    std::string carry_;  // the last bytes looked at, for a marker across blocks
    std::string tail_;
};

Status PlanFromText(std::string text, const ConversionChoices& choices, ConversionPlan& plan) {
    DemInputFile header;
    header.OpenText(std::move(text));
    return PlanConversion(header, choices, plan);
}

// Stops a walk once its header can no longer be checked. The threaded walk calls it from its
// helpers, one call at a time.
class WatchedSink final : public CsvSink {
public:
    WatchedSink(CsvSink& lines, const WatchedSource& source) : lines_(lines), source_(source) {}
    Status Write(std::string_view bytes) override {
        if (source_.Lost()) return Status::Failure(Tr("the header can no longer be checked"));
        return lines_.Write(bytes);
    }
    void CellsWritten(std::uint64_t cells) override { lines_.CellsWritten(cells); }

private:
    CsvSink& lines_;
    const WatchedSource& source_;
};

// A source that is read ahead in blocks (an archive member, standard input): one pass when
// the header assumed before the list proves right, else the usual passes over it again.
ConversionResult ConvertStream(ByteSource& bytes, std::uint64_t sizeBytes, TileDestination& destination,
                               const ConversionChoices& choices, ReadProgress* progress) {
    WatchedSource watched(bytes);
    ConversionPlan assumed;
    // lines that may prove wrong never go where they cannot be taken back
    const bool speculate = destination.CanTakeBackLines() && watched.FindHead() &&
                           PlanFromText(std::string(watched.Head()) + std::string(kAssumedTail) + "</" +
                                            std::string(RootElementName(watched.Head())) + ">\n",
                                        choices, assumed)
                               .ok() &&
                           assumed.schema == SchemaGml;

    DemInputFile input;
    if (Status s = input.OpenSource(watched, sizeBytes); !s.ok()) return s;
    if (!speculate) return ConvertOpened(input, destination, choices, progress);
    assumed.inputBytes = sizeBytes;

    if (Status s = destination.Open(assumed); !s.ok()) return s;
    input.ReportProgressTo(progress);
    // only lines can stop the walk once the header can no longer be checked; a grid is filled
    // to the end
    CsvSink* const lines = destination.Lines();
    std::optional<WatchedSink> watchedLines;
    if (lines != nullptr) watchedLines.emplace(*lines, watched);
    std::uint64_t cells = 0;
    Status walked = WalkInto(input, assumed, destination, watchedLines ? &*watchedLines : nullptr, choices, cells);
    // the walk may stop before the end; the tail must be seen whole
    std::string_view rest;
    while (walked.ok() && input.ReadLine(rest)) {
    }
    if (!input.ReadError().empty()) {
        // a damaged member fails again on every pass: no second one
        destination.Abandon();
        return input.ReadFailure();
    }
    if (!watched.Lost()) {
        ConversionPlan actual;
        const Status planned = PlanFromText(std::string(watched.Head()) + watched.Tail(), choices, actual);
        actual.inputBytes = sizeBytes;
        // a walk that stopped early has not seen the whole tail, which then proves nothing
        if (!planned.ok() && walked.ok()) {
            destination.Abandon();
            return planned;
        }
        if (planned.ok() && actual == assumed) {
            return Finish(walked, destination, ConversionCounts{cells, input.BytesRead()});
        }
    }
    // the assumption did not hold, or could not be checked: the usual passes, from the start
    destination.Abandon();
    return ConvertOpened(input, destination, choices, progress);
}

ConversionResult ConvertOrThrow(DemSource& source, TileDestination& destination, const ConversionChoices& choices,
                                ReadProgress* progress) {
    switch (source.kind()) {
        case DemSource::Kind::File: {
            if (const std::string output = destination.FilePath();
                !output.empty() && IsSameFile(source.path(), output)) {
                return ConversionResult::Failure(Format(Tr("the output path {0} is the input file itself"), output));
            }
            DemInputFile input;
            if (Status s = input.Open(source.path()); !s.ok()) return s;
            return ConvertOpened(input, destination, choices, progress);
        }
        case DemSource::Kind::Text: {
            DemInputFile input;
            input.OpenText(std::move(source.text()));
            return ConvertOpened(input, destination, choices, progress);
        }
        case DemSource::Kind::StandardInput: {
            StandardInputBytes once;
            RereadableStream bytes(once);
            return ConvertStream(bytes, 0, destination, choices, progress);
        }
        case DemSource::Kind::Stream:
            return ConvertStream(*source.stream(), source.streamSize(), destination, choices, progress);
    }
    return ConversionResult::Failure(Tr("unknown kind of input"));
}

}  // namespace

void ReadBatchSettings(ConversionChoices& choices) {
    choices.settings.reset();
    choices.settingsProblem.clear();
    if (choices.zone == 0) return;
    auto settings = ReadSettingsSnapshot(choices.settingsPath);
    if (settings.ok()) {
        choices.settings = std::move(settings.value());
    } else {
        choices.settingsProblem = SettingsReadFailure(choices.settingsPath, settings.reason());
    }
}

std::unique_ptr<CsvDestination> MakeCsvFileDestination(std::string path) {
    return std::make_unique<CsvFileDestination>(std::move(path));
}

std::unique_ptr<CsvDestination> MakeStandardOutputDestination() {
    return std::make_unique<StandardOutputDestination>();
}

ConversionResult Convert(DemSource& source, TileDestination& destination, const ConversionChoices& choices,
                         ReadProgress* progress) {
    try {
        return ConvertOrThrow(source, destination, choices, progress);
    } catch (const std::bad_alloc&) {
        // a line of several gigabytes, say; what the conversion held is released by the
        // unwinding, so the next file of a batch may still fit
        destination.Abandon();
        return ConversionResult::Failure(Tr("not enough memory to convert this file"));
    }
}

ConversionResult ConvertDemFile(const std::string& inputPath, const std::string& outputPath,
                                const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount,
                                unsigned threads) {
    DemSource source = DemSource::File(inputPath);
    CsvFileDestination destination(outputPath);
    return Convert(source, destination, ConversionChoices{settingsPath, zone, skipCount, threads});
}

}  // namespace quorlin
