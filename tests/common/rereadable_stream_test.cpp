#include "common/rereadable_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quorlin {
namespace {

// A stream that can be read once, in pieces of a fixed size, failing after `failAt` bytes.
class OnceSource final : public ByteSource {
public:
    OnceSource(std::string text, std::size_t piece, std::size_t failAt = std::string::npos)
        : text_(std::move(text)), piece_(piece), failAt_(failAt) {}
    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = std::min({size, piece_, text_.size() - at_});
        if (at_ + got > failAt_) {
            got = 0;
            return Status::Failure("cannot read standard input");
        }
        std::memcpy(buffer, text_.data() + at_, got);
        at_ += got;
        ++reads;
        return Status::Success();
    }
    Status Rewind() override {
        ADD_FAILURE() << "a stream read once was started over";
        return Status::Failure("cannot start over");
    }
    int reads = 0;

private:
    std::string text_;
    std::size_t piece_;
    std::size_t failAt_;
    std::size_t at_ = 0;
};

// Reads up to `limit` bytes in reads of `size`; the reason of a failure goes to `failure`.
std::string ReadUpTo(ByteSource& source, std::size_t size, std::size_t limit, std::string& failure) {
    std::string out;
    std::string buffer(size, '\0');
    while (out.size() < limit) {
        std::size_t got = 0;
        Status s = source.Read(buffer.data(), std::min(size, limit - out.size()), got);
        if (!s.ok()) {
            failure = s.reason();
            break;
        }
        if (got == 0) break;
        out.append(buffer, 0, got);
    }
    return out;
}

TEST(RereadableStream, EveryPassYieldsTheStreamFromItsFirstByte) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += std::to_string(i) + ",";
    struct Case {
        const char* name;
        std::size_t memory;     // bytes kept in memory before the temporary file takes over
        std::size_t piece;      // the stream's pieces
        std::size_t read;       // the reader's reads
        std::size_t firstPass;  // bytes read before the first rewind
    };
    const Case cases[] = {
        {"all in memory", 1 << 20, 4096, 1000, std::string::npos},
        {"all but a few bytes in the file", 10, 777, 4096, std::string::npos},
        {"a rewind before the end of the stream", 1000, 333, 500, 50000},
        {"a rewind inside the memory part", 100000, 4096, 64, 2000},
        {"nothing kept in memory", 0, 1, 3, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnceSource once(text, c.piece);
        RereadableStream stream(once, c.memory);
        std::string failure;
        const std::string first = ReadUpTo(stream, c.read, c.firstPass, failure);
        EXPECT_EQ(first, text.substr(0, c.firstPass));
        ASSERT_TRUE(stream.Rewind().ok());
        const int readsBefore = once.reads;
        // the second pass goes past what the first took: the copy first, then the stream
        EXPECT_EQ(ReadUpTo(stream, c.read, std::string::npos, failure), text);
        ASSERT_TRUE(stream.Rewind().ok());
        EXPECT_EQ(ReadUpTo(stream, c.read + 1, std::string::npos, failure), text);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(stream.StreamBytes(), text.size());
        if (c.firstPass == std::string::npos) {
            EXPECT_LE(once.reads, readsBefore + 1);  // at most the read that tells the end
        }
    }
}

TEST(RereadableStream, AFailureOfTheStreamComesAgainOnEveryPass) {
    const std::string text(100000, 'x');
    OnceSource once(text, 1000, 50000);
    RereadableStream stream(once, 4096);
    std::string failure;
    EXPECT_EQ(ReadUpTo(stream, 4096, std::string::npos, failure).size(), 50000u);
    EXPECT_EQ(failure, "cannot read standard input");
    ASSERT_TRUE(stream.Rewind().ok());
    failure.clear();
    EXPECT_EQ(ReadUpTo(stream, 4096, std::string::npos, failure).size(), 50000u);
    EXPECT_EQ(failure, "cannot read standard input");
}

}  // namespace
}  // namespace quorlin
