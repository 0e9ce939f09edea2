#include "common/message_catalogue.h"
#include "common/text_line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/number_text.h"
#include "common/platform_file.h"

namespace quorlin {

std::string LineTooLongReason(std::uint64_t lineNumber) {
    return Format(Tr("line {0} is longer than {1} bytes"), FormatInt(static_cast<std::int64_t>(lineNumber)),
                  FormatInt(static_cast<std::int64_t>(kMaxLineLength)));
}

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

TextLineReader::TextLineReader(std::size_t bufferSize) : bufferSize_(std::max<std::size_t>(bufferSize, 2)) {}

TextLineReader::~TextLineReader() { Close(); }

Status TextLineReader::Open(const std::string& path) {
    Close();
    // a folder would fail only at the first read, a FIFO would block the open and a device
    // such as /dev/zero would never end its first line
    if (const std::string why = NotAFileToRead(path); !why.empty()) {
        return Status::Failure(Format(Tr("cannot open for reading: {0}"), why));
    }
    errno = 0;
    FileHandle file = OpenForReading(path);
    if (!file) {
        const int error = errno != 0 ? errno : ENOENT;
        return Status::Failure(Format(Tr("cannot open for reading: {0}"), SystemErrorText(error)));
    }
    std::uint64_t size = 0;
    // only for the progress of a pass: a file whose length cannot be told is read all the same
    if (!FileLength(file.get(), size) || !SeekTo(file.get(), 0)) size = 0;
    file_ = std::move(file);
    std::clearerr(file_.get());
    inputSize_ = size;
    return StartStream();
}

Status TextLineReader::OpenSource(ByteSource& source, std::uint64_t sizeBytes) {
    Close();
    source_ = &source;
    inputSize_ = sizeBytes;
    return StartStream();
}

Status TextLineReader::StartStream() {
    if (!storage_) {
        storage_ = std::make_unique_for_overwrite<char[]>(bufferSize_);
    }
    capacity_ = bufferSize_;
    data_ = storage_.get();
    begin_ = end_ = 0;
    atEnd_ = false;
    wholeInBuffer_ = false;
    readError_.clear();
    lineTooLong_ = false;
    bytesRead_ = 0;
    bufferOffset_ = 0;
    reportedAt_ = 0;
    // read the first block now, so that a folder or an unreadable file fails here; an input
    // that fits the buffer is read once and rescanned from memory
    while (!atEnd_ && end_ < capacity_) Fill();
    if (!readError_.empty()) {
        const std::string reason = Format(Tr("cannot read: {0}"), readError_);
        Close();
        return Status::Failure(reason);
    }
    wholeInBuffer_ = atEnd_;
    return Status::Success();
}

void TextLineReader::OpenText(std::string text) {
    Close();
    memory_ = std::move(text);
    inputSize_ = memory_.size();
    data_ = memory_.data();
    capacity_ = memory_.size();
    begin_ = 0;
    end_ = memory_.size();
    atEnd_ = true;
    wholeInBuffer_ = true;
    readError_.clear();
    lineTooLong_ = false;
    bytesRead_ = 0;
    bufferOffset_ = 0;
}

void TextLineReader::Close() {
    file_.Close();
    source_ = nullptr;
    memory_.clear();
    memory_.shrink_to_fit();
    spill_.clear();
    data_ = nullptr;
    begin_ = end_ = 0;
    atEnd_ = true;
    wholeInBuffer_ = false;
}

bool TextLineReader::IsOpen() const { return data_ != nullptr; }

void TextLineReader::Rewind() {
    if (data_ == nullptr) return;
    begin_ = 0;
    // a refused line stays refused
    if (lineTooLong_) return;
    if (wholeInBuffer_) {
        // a small input stays in memory between scans
        return;
    }
    end_ = 0;
    bufferOffset_ = 0;
    reportedAt_ = 0;
    atEnd_ = false;
    if (source_ != nullptr) {
        if (Status s = source_->Rewind(); !s.ok()) {
            if (readError_.empty()) readError_ = s.reason();
            atEnd_ = true;
        }
        return;
    }
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0) {
        if (readError_.empty()) readError_ = SystemErrorText(errno);
        atEnd_ = true;
        return;
    }
    std::clearerr(file_.get());
}

// Appends what the file yields to the buffer's free room; false when nothing more came.
bool TextLineReader::Fill() {
    if (atEnd_ || !Streaming()) return false;
    char* base = storage_.get();
    if (begin_ > 0) {
        std::memmove(base, base + begin_, end_ - begin_);
        end_ -= begin_;
        bufferOffset_ += begin_;
        begin_ = 0;
    }
    if (end_ == capacity_) return false;
    if (source_ != nullptr) {
        std::size_t got = 0;
        if (Status s = source_->Read(base + end_, capacity_ - end_, got); !s.ok()) {
            if (readError_.empty()) readError_ = s.reason();
            atEnd_ = true;
            return false;
        }
        end_ += got;
        if (got == 0) atEnd_ = true;
        Progressed(bufferOffset_ + end_);
        return got > 0;
    }
    errno = 0;
    const std::size_t got = std::fread(base + end_, 1, capacity_ - end_, file_.get());
    end_ += got;
    if (got == 0) {
        if (std::ferror(file_.get()) != 0 && readError_.empty()) {
            readError_ = SystemErrorText(errno != 0 ? errno : EIO);
        }
        atEnd_ = true;
        Progressed(bufferOffset_ + end_);
        return false;
    }
    Progressed(bufferOffset_ + end_);
    return true;
}

void TextLineReader::Progressed(std::uint64_t position) {
    if (progress_ == nullptr) return;
    // a source may hand out a few hundred bytes at a time; the report waits for a block
    if (position < reportedAt_ + kProgressStep && !(atEnd_ && position > reportedAt_)) return;
    reportedAt_ = position;
    progress_->BytesRead(position, inputSize_);
}

bool TextLineReader::ReadLineSlow(std::string_view& line) {
    if (data_ == nullptr || lineTooLong_) return false;
    bool spilled = false;
    const std::uint64_t lineOffset = bufferOffset_ + begin_;
    for (;;) {
        const char* start = data_ + begin_;
        const std::size_t available = end_ - begin_;
        const LineEnd end = FindLineEnd(start, available);
        if (end.fed) {
            begin_ += end.next;
            bytesRead_ += end.next;
            if (spilled) {
                // the carriage return may stand at the end of the part spilled before
                spill_.append(start, end.next - 1);
                spill_.resize(LengthBeforeFeed(spill_.data(), spill_.size()));
                line = spill_;
            } else {
                line = std::string_view(start, end.length);
            }
            if (ExceedsLineLimit(line.size()) && Streaming()) return RefuseLongLine(lineOffset);
            return true;
        }
        if (atEnd_ || !Streaming()) {
            // the last line without a terminator; a lone carriage return stays in it
            if (available == 0 && !spilled) return false;
            begin_ = end_;
            bytesRead_ += available;
            if (spilled) {
                spill_.append(start, available);
                line = spill_;
            } else {
                line = std::string_view(start, available);
            }
            if (ExceedsLineLimit(line.size()) && Streaming()) return RefuseLongLine(lineOffset);
            return true;
        }
        if (begin_ == 0 && end_ == capacity_) {
            // a line longer than the buffer continues in spill_
            if (!spilled) {
                spill_.clear();
                spilled = true;
            }
            spill_.append(start, available);
            bytesRead_ += available;
            bufferOffset_ += end_;
            begin_ = end_ = 0;
        } else if (spilled && available > 0) {
            spill_.append(start, available);
            bytesRead_ += available;
            bufferOffset_ += end_;
            begin_ = end_ = 0;
        }
        // even a CR LF still to come leaves it too long: the spill never grows much beyond
        // the limit
        if (spilled && ExceedsLineLimitWhateverFollows(spill_.size())) return RefuseLongLine(lineOffset);
        Fill();
    }
}

bool TextLineReader::RefuseLongLine(std::uint64_t offset) {
    RefuseLongLineAt(offset);
    return false;
}

void TextLineReader::RefuseLongLineAt(std::uint64_t offset) {
    if (lineTooLong_ || data_ == nullptr) return;
    spill_.clear();
    spill_.shrink_to_fit();
    // the line's number: one more than the line feeds before it, counted from the start
    std::uint64_t lineNumber = 1;
    std::string failure;
    if (!Streaming() || (wholeInBuffer_ && offset <= end_)) {
        const std::size_t upTo = static_cast<std::size_t>(std::min<std::uint64_t>(offset, end_));
        lineNumber += CountLineFeeds(data_, upTo);
    } else {
        Rewind();
        std::uint64_t at = 0;
        while (at < offset && readError_.empty()) {
            std::size_t got = 0;
            if (!ReadBytes(storage_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, offset - at)),
                           got))
                break;
            lineNumber += CountLineFeeds(storage_.get(), got);
            at += got;
        }
        // the input changed or cannot be read again: its first failure tells more
        if (!readError_.empty() || at < offset) failure = readError_;
    }
    if (failure.empty()) {
        readError_ = LineTooLongReason(lineNumber);
        lineTooLong_ = true;
    } else {
        readError_ = failure;
    }
    begin_ = end_ = 0;
    atEnd_ = true;
    wholeInBuffer_ = false;
}

Status TextLineReader::ReadFailure() const {
    if (lineTooLong_) return Status::Failure(readError_);
    return Status::Failure(Format(Tr("read error: {0}"), readError_));
}

bool TextLineReader::ReadLineWith(std::string_view first, std::string_view second, std::string_view& line) {
    if (data_ == nullptr) return false;
    auto holds = [](std::string_view text, std::string_view word) {
        return !word.empty() && text.find(word) != std::string_view::npos;
    };
    for (;;) {
        const char* base = data_ + begin_;
        const std::size_t available = end_ - begin_;
        const bool lastBlock = atEnd_ || !Streaming();
        if (available == 0) {
            if (lastBlock) return false;
            Fill();  // marks the end when nothing more comes
            continue;
        }
        // the first occurrence of either word in the buffered text; neither spans a line end,
        // so it lies in one line. Windows that double in size keep the cost in proportion to
        // the distance covered, also when one word is rare and the other frequent.
        const std::string_view region(base, available);
        std::size_t hit = std::string_view::npos;
        for (std::size_t from = 0, window = 512; from < available && hit == std::string_view::npos; window *= 2) {
            const std::size_t to = std::min(available, from + window);
            for (const std::string_view word : {first, second}) {
                if (word.empty()) continue;
                // occurrences that begin inside [from, to)
                const std::size_t at = region.substr(from, to - from + word.size() - 1).find(word);
                if (at != std::string_view::npos) hit = std::min(hit, from + at);
            }
            from = to;
        }
        if (hit != std::string_view::npos) {
            // the reading position always stands at the start of a line
            const std::size_t lineStart = StartOfLine(base, hit);
            begin_ += lineStart;
            bytesRead_ += lineStart;
            return ReadLine(line);
        }
        if (lastBlock) {
            begin_ = end_;
            bytesRead_ += available;
            return false;
        }
        // pass over the complete lines; the last one may go on beyond the buffer and hold a
        // word there
        const std::size_t complete = StartOfLine(base, available);
        if (complete == 0 && begin_ == 0 && end_ == capacity_) {
            // a line longer than the buffer: read it whole and test it
            if (!ReadLineSlow(line)) return false;
            if (holds(line, first) || holds(line, second)) return true;
            continue;
        }
        begin_ += complete;
        bytesRead_ += complete;
        Fill();
    }
}

bool TextLineReader::ReadBytes(char* out, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (data_ == nullptr || capacity == 0) return false;
    if (begin_ < end_) {
        got = std::min(capacity, end_ - begin_);
        std::memcpy(out, data_ + begin_, got);
        begin_ += got;
        bytesRead_ += got;
        return true;
    }
    if (atEnd_ || !Streaming()) return false;
    bufferOffset_ += end_;
    begin_ = end_ = 0;
    if (source_ != nullptr) {
        if (Status s = source_->Read(out, capacity, got); !s.ok()) {
            if (readError_.empty()) readError_ = s.reason();
            atEnd_ = true;
            got = 0;
            return false;
        }
    } else {
        errno = 0;
        got = std::fread(out, 1, capacity, file_.get());
        if (got == 0 && std::ferror(file_.get()) != 0 && readError_.empty()) {
            readError_ = SystemErrorText(errno != 0 ? errno : EIO);
        }
    }
    bytesRead_ += got;
    bufferOffset_ += got;
    if (got == 0) atEnd_ = true;
    Progressed(bufferOffset_);
    return got > 0;
}

bool TextLineReader::ReadString(std::string& line) {
    std::string_view view;
    if (!ReadLine(view)) return false;
    line.assign(view.data(), view.size());
    return true;
}

}  // namespace quorlin
