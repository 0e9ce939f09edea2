#pragma once
// A text file read line by line through one large buffer: the text up to each line feed, a carriage return directly
// before it going with it, so CR LF and LF files read alike; the last line needs no
// terminator. Lines are bytes in whatever encoding the file has; markers are plain ASCII.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_source.h"
#include "common/platform_file.h"
#include "common/read_progress.h"
#include "common/status.h"

namespace quorlin {

// No line of a text input is longer than this (bytes, without its line end): real lines are
// a few hundred bytes at most, and refusing a longer one keeps the memory a reader takes
// independent of what the file holds.
inline constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

// "line N is longer than 1048576 bytes", N counted from 1.
std::string LineTooLongReason(std::uint64_t lineNumber);

// What a line is, the same for TextLineReader and for a walk that reads the text in blocks of
// its own: a line runs up to its line feed, and a carriage return directly before the line feed
// is dropped with it, so CR LF and LF text read alike. The last line of an input needs no line feed; it keeps
// all its bytes, a lone carriage return at its end too.
struct LineEnd {
    std::size_t length = 0;  // the line's bytes, without what of its end is dropped
    std::size_t next = 0;    // from the line's start to the next line's: past the line feed, or all
    bool fed = false;        // a line feed ends it; otherwise the text ends first
};

// The length of a line whose line feed stands `toFeed` bytes after its start (the line held
// in pieces: its last piece may end in the carriage return), without what of its end is dropped.
inline std::size_t LengthBeforeFeed(const char* line, std::size_t toFeed) {
    return toFeed > 0 && line[toFeed - 1] == '\r' ? toFeed - 1 : toFeed;
}

// The line that starts at `text`, within `size` bytes. Without a line feed there the line
// either goes on beyond them or is the input's last one: the caller knows which.
inline LineEnd FindLineEnd(const char* text, std::size_t size) {
    const void* feed = std::memchr(text, '\n', size);
    if (feed == nullptr) return LineEnd{size, size, false};
    const auto toFeed = static_cast<std::size_t>(static_cast<const char*>(feed) - text);
    return LineEnd{LengthBeforeFeed(text, toFeed), toFeed + 1, true};
}

// Where the line that holds byte `at` of `text` starts: just past the last line feed before
// it, or 0. With `at` the text's size, the end of its last line with a line feed.
inline std::size_t StartOfLine(const char* text, std::size_t at) {
    while (at > 0 && text[at - 1] != '\n') --at;
    return at;
}

// Line feeds in [text, text + size), eight bytes at a time: the lines that end there.
std::uint64_t CountLineFeeds(const char* text, std::size_t size);

// A line longer than kMaxLineLength (its length as FindLineEnd tells it) is refused.
inline bool ExceedsLineLimit(std::size_t length) { return length > kMaxLineLength; }
// A line of which `unended` bytes are known and no line feed yet is refused whatever follows:
// even a CR LF next would leave it too long.
inline bool ExceedsLineLimitWhateverFollows(std::size_t unended) { return unended > kMaxLineLength + 1; }

class TextLineReader {
public:
    static constexpr std::size_t kDefaultBufferSize = 256 * 1024;

    // `bufferSize` bytes are read at a time (at least 2); a small buffer makes short inputs
    // cross every buffer boundary, which is what the fuzz targets want.
    explicit TextLineReader(std::size_t bufferSize = kDefaultBufferSize);
    virtual ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    // Opens a file for reading (as bytes; nothing is decoded). Fails with the system's reason.
    Status Open(const std::string& path);
    // Reads from text held in memory instead of a file (tests).
    void OpenText(std::string text);
    // Reads from a stream that is not a plain file (an archive member, decompressed while it
    // is read); a rewind starts the source again. The source must outlive the reading. Fails
    // like Open when the first bytes cannot be read. `sizeBytes` is its length when known
    // (an archive's directory tells it), 0 otherwise.
    Status OpenSource(ByteSource& source, std::uint64_t sizeBytes = 0);
    void Close();
    bool IsOpen() const;

    // The next read yields the first line again.
    void Rewind();
    // Stores the next line without its terminator in `line`; false only at the end of the
    // input (or after a read error, see ReadError). A streamed line longer than kMaxLineLength
    // is not held: the reading stops there with a failure that names the line (text given to
    // OpenText is in memory already and is not refused).
    bool ReadString(std::string& line);
    // Like ReadString, but the view points into the reader's buffer and stays valid only
    // until the next read, rewind or close: no copy per line.
    bool ReadLine(std::string_view& line) {
        // a whole line in the buffer: the common case, kept inline
        if (begin_ < end_) {
            const char* start = data_ + begin_;
            const LineEnd end = FindLineEnd(start, end_ - begin_);
            if (end.fed && (!ExceedsLineLimit(end.length) || !Streaming())) {
                begin_ += end.next;
                bytesRead_ += end.next;
                line = std::string_view(start, end.length);
                return true;
            }
        }
        return ReadLineSlow(line);
    }

    // Like ReadLine, but passes over every line that holds neither `first` nor `second` (an
    // empty one matches nothing; neither may hold a line feed or a carriage return). The search
    // runs over the buffered text instead of line by line, so long stretches of lines without
    // either cost little more than reading them.
    bool ReadLineWith(std::string_view first, std::string_view second, std::string_view& line);

    // Copies the input's bytes from the reading position on (after a rewind, from the first
    // byte) into `out`, as they stand: no line model. False with got 0 at the end of the input
    // or after a read error.
    bool ReadBytes(char* out, std::size_t capacity, std::size_t& got);
    // The whole input is held in memory, so a rescan reads nothing.
    bool WholeInMemory() const { return wholeInBuffer_ || !Streaming(); }

    // Empty while every read succeeded; otherwise the system's reason for the first failure.
    const std::string& ReadError() const { return readError_; }
    // Why the reading stopped early, for a user: "read error: " and the system's reason, or
    // the line that is too long. Only when ReadError is not empty.
    Status ReadFailure() const;
    // Stops the reading because the line that starts `offset` bytes into the input is longer
    // than kMaxLineLength, for a caller that reads the bytes itself (ReadBytes). The input is
    // read again up to there to count its lines; ReadFailure then names the line.
    void RefuseLongLineAt(std::uint64_t offset);

    // Bytes of input consumed by all scans so far.
    std::uint64_t BytesRead() const { return bytesRead_; }
    // The input's length in bytes: a file's as it was opened, a text's, or what OpenSource was
    // told; 0 when not known.
    std::uint64_t InputSize() const { return inputSize_; }
    // From now on `progress` (null: nobody) hears how far the current pass has come, each
    // time a block is taken from the file or the source; an input held in memory whole is
    // never read again, so a later pass over it tells nothing.
    void ReportProgressTo(ReadProgress* progress) { progress_ = progress; }

private:
    bool Fill();
    // tells progress_ of the reading position, once a block further on or at the end
    void Progressed(std::uint64_t position);
    Status StartStream();
    // reading from a file or a source, rather than from text already in memory
    bool Streaming() const { return file_ || source_ != nullptr; }
    bool ReadLineSlow(std::string_view& line);
    bool RefuseLongLine(std::uint64_t offset);

    std::size_t bufferSize_;
    FileHandle file_;
    ByteSource* source_ = nullptr;
    std::string memory_;  // whole text when reading from memory
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
    const char* data_ = nullptr;  // start of the buffer (storage_ or memory_)
    std::size_t begin_ = 0;       // next unread byte
    std::size_t end_ = 0;         // one past the last valid byte
    bool atEnd_ = false;          // nothing more to read from the source
    bool wholeInBuffer_ = false;  // the buffer holds the entire input from its first byte
    std::string spill_;           // a line longer than the buffer
    std::string readError_;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t bufferOffset_ = 0;  // where the buffer's first byte stands in the input
    bool lineTooLong_ = false;        // readError_ then names the line
    std::uint64_t inputSize_ = 0;
    ReadProgress* progress_ = nullptr;
    std::uint64_t reportedAt_ = 0;  // the position progress_ was last told of
    static constexpr std::uint64_t kProgressStep = 128 * 1024;
};

}  // namespace quorlin
