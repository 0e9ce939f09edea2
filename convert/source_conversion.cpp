#include "convert/source_conversion.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "convert/archive_input.h"
#include "convert/batch.h"
#include "convert/output_file.h"
#include "demxml/line_reader.h"

namespace quorlin {
namespace {

class FileSink final : public CsvSink {
public:
    explicit FileSink(AtomicOutputFile& file) : file_(file) {}
    Status Write(std::string_view bytes) override { return file_.Write(bytes); }

private:
    AtomicOutputFile& file_;
};

}  // namespace

namespace {

ConversionResult ConvertOpenedOrThrow(DemInputFile& input, const std::string& settingsPath, std::int32_t zone,
                                      std::int32_t skipCount, CsvSink& sink) {
    ConversionPlan plan;
    if (Status s = PlanConversion(input, settingsPath, zone, plan); !s.ok()) return s;
    std::uint64_t cells = 0;
    Status walked = WalkGrid(input, plan, skipCount, sink, cells);
    if (!walked.ok()) return walked;
    return ConversionCounts{cells, input.BytesRead()};
}

}  // namespace

ConversionResult ConvertOpenedDem(DemInputFile& input, const std::string& settingsPath, std::int32_t zone,
                                  std::int32_t skipCount, CsvSink& sink) {
    return FailOnlyThisFileWhenOutOfMemory(
        [&] { return ConvertOpenedOrThrow(input, settingsPath, zone, skipCount, sink); });
}

namespace {

// A member is decompressed while it is read, and a second pass over it costs a second
// decompression. In a "gml:" tile the scan order and the start point stand after the tuple
// list, so the header alone would take a whole pass. Instead the walk runs at once with the
// header as it stands before the list and the common scan order and start point, and the
// tail of the file tells afterwards whether that was right. The lines between hold neither
// a "<" nor the datum marker, and the header readers look at no other lines, so the header of
// the first part and the tail together gives exactly the header of the whole file. When it
// differs from the one assumed, the walk is done again with the right one.
constexpr std::string_view kListOpening = "<gml:tupleList>";
constexpr std::string_view kDatumMarker = "fguuid:jgd";
constexpr std::string_view kAssumedTail =
    "<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n<gml:startPoint>0 0</gml:startPoint>\n";
// what is held in memory: the start of the stream (enough to rewind the reader's first block
// without decompressing again) and the tail
constexpr std::size_t kKeptBytes = 384 * 1024;
constexpr std::size_t kMaxTailBytes = 256 * 1024;
constexpr std::size_t kMaxHeadBytes = 128 * 1024;

// Serves a source's bytes again from memory while they fit, and watches the bytes after the
// header part for the first line that a header reader would look at.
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
                const std::size_t end = kept_.find('\n', at);
                if (end != std::string::npos) {
                    headEnd_ = end + 1;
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
    bool Lost() const { return lost_; }

    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (position_ < kept_.size()) {
            got = std::min(size, kept_.size() - position_);
            std::memcpy(buffer, kept_.data() + position_, got);
            position_ += got;
            return Status::Success();
        }
        if (keeping_) {
            if (!Pull()) return failure_;
            return Read(buffer, size, got);
        }
        if (Status s = inner_.Read(buffer, size, got); !s.ok()) {
            lost_ = true;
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
    // Appends the next block of the source to what is kept; false at its end or a failure.
    bool Pull() {
        char block[64 * 1024];
        std::size_t got = 0;
        failure_ = inner_.Read(block, sizeof block, got);
        if (!failure_.ok()) {
            lost_ = true;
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
        if (headEnd_ == 0 || lost_) return;
        if (offset + bytes.size() <= watchedUpTo_) return;
        if (offset < watchedUpTo_) {
            bytes.remove_prefix(static_cast<std::size_t>(watchedUpTo_ - offset));
        }
        watchedUpTo_ += bytes.size();
        if (inTail_) {
            tail_.append(bytes);
            if (tail_.size() > kMaxTailBytes) lost_ = true;
            return;
        }
        // the datum marker may begin in the bytes before this block, on the same line
        const std::string joined = carry_ + std::string(bytes);
        const std::size_t angle = bytes.find('<');
        const std::size_t datum = joined.find(kDatumMarker);
        const std::size_t datumInBytes =
            datum == std::string::npos ? std::string::npos : (datum < carry_.size() ? 0 : datum - carry_.size());
        const std::size_t hit = std::min(angle, datumInBytes);
        if (hit != std::string::npos) {
            const std::size_t lineEnd = bytes.rfind('\n', hit == 0 ? 0 : hit - 1);
            if (lineEnd != std::string::npos && lineEnd < hit) {
                tail_.assign(bytes.substr(lineEnd + 1));
            } else {
                tail_ = line_ + std::string(bytes);
            }
            inTail_ = true;
            if (tail_.size() > kMaxTailBytes) lost_ = true;
            return;
        }
        const std::size_t lastEnd = bytes.rfind('\n');
        if (lastEnd == std::string::npos) {
            line_.append(bytes);
            if (line_.size() > kMaxTailBytes) lost_ = true;
        } else {
            line_.assign(bytes.substr(lastEnd + 1));
        }
        const std::size_t keep = kDatumMarker.size() - 1;
        carry_ = joined.size() > keep ? joined.substr(joined.size() - keep) : joined;
    }

    ByteSource& inner_;
    std::string kept_;             // the stream from its first byte, while keeping_
    bool keeping_ = true;
    bool innerEnded_ = false;
    Status failure_ = Status::Success();
    std::uint64_t position_ = 0;   // of the next byte served
    std::size_t headEnd_ = 0;      // 0 until the head is found
    std::uint64_t watchedUpTo_ = 0;
    bool inTail_ = false;
    bool lost_ = false;
    std::string line_;             // the current line so far, before the tail
    std::string carry_;            // the last bytes looked at, for a marker across blocks
    std::string tail_;
};

Status PlanFromText(std::string text, const std::string& settingsPath, std::int32_t zone, ConversionPlan& plan) {
    DemInputFile header;
    header.OpenText(std::move(text));
    return PlanConversion(header, settingsPath, zone, plan);
}

// Stops a walk once its header can no longer be checked.
class WatchedSink final : public CsvSink {
public:
    WatchedSink(AtomicOutputFile& file, const WatchedSource& source) : file_(file), source_(source) {}
    Status Write(std::string_view bytes) override {
        if (source_.Lost()) return Status::Failure("the header can no longer be checked");
        return file_.Write(bytes);
    }

private:
    AtomicOutputFile& file_;
    const WatchedSource& source_;
};

ConversionResult ConvertSourceOrThrow(ByteSource& source, const std::string& outputPath,
                                      const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount) {
    WatchedSource watched(source);
    ConversionPlan assumed;
    const bool speculate =
        watched.FindHead() &&
        PlanFromText(std::string(watched.Head()) + std::string(kAssumedTail), settingsPath, zone, assumed).ok() &&
        assumed.schema == SchemaGml;

    DemInputFile input;
    if (Status s = input.OpenSource(watched); !s.ok()) return s;
    AtomicOutputFile output;
    std::uint64_t cells = 0;
    if (speculate) {
        if (Status s = output.Create(outputPath); !s.ok()) return s;
        WatchedSink sink(output, watched);
        Status walked = WalkGrid(input, assumed, skipCount, sink, cells);
        // the walk may stop before the end; the tail must be seen whole
        std::string_view rest;
        while (walked.ok() && input.ReadLine(rest)) {
        }
        if (!input.ReadError().empty() && walked.ok()) walked = Status::Failure("read error: " + input.ReadError());
        if (!watched.Lost()) {
            ConversionPlan actual;
            Status planned = PlanFromText(std::string(watched.Head()) + watched.Tail(), settingsPath, zone, actual);
            if (!planned.ok()) {
                output.Abandon();
                return planned;
            }
            if (actual == assumed) {
                if (!walked.ok()) {
                    output.Abandon();
                    return walked;
                }
                if (Status s = output.Commit(); !s.ok()) return s;
                return ConversionCounts{cells, input.BytesRead()};
            }
        }
        // the assumption did not hold: the usual passes, from a fresh file
        output.Abandon();
        cells = 0;
    }

    // the header is read before the output is created, so a file that is no tile leaves
    // nothing behind
    ConversionPlan plan;
    if (Status s = PlanConversion(input, settingsPath, zone, plan); !s.ok()) return s;
    return WritePlannedCsv(input, plan, skipCount, outputPath);
}

}  // namespace

ConversionResult ConvertDemSource(ByteSource& source, const std::string& outputPath,
                                  const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount) {
    return FailOnlyThisFileWhenOutOfMemory(
        [&] { return ConvertSourceOrThrow(source, outputPath, settingsPath, zone, skipCount); });
}

void ConvertArchive(const std::string& archivePath, const std::string& outputFolder,
                    const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount,
                    const std::function<void(const ArchiveFileResult&)>& report) {
    const std::string folder = outputFolder.empty() ? FolderOf(archivePath) : outputFolder;
    VisitArchive(
        archivePath,
        [&](const ArchiveMember& member, ByteSource& source) {
            ArchiveFileResult file;
            file.where = member.where;
            file.outputPath = OutputPathFor(folder + member.fileName);
            file.result = ConvertDemSource(source, file.outputPath, settingsPath, zone, skipCount);
            report(file);
        },
        [&](const std::string& where, const std::string& reason) {
            ArchiveFileResult file;
            file.where = where;
            file.result = ConversionResult::Failure(reason);
            report(file);
        });
}

}  // namespace quorlin
