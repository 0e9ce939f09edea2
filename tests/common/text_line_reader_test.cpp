#include "common/text_line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

// Random text over a small alphabet in which the words below occur often, with lines of
// every length up to more than the reader's buffer, and both line ends.
std::string RandomText(std::mt19937_64& random, std::size_t size) {
    const char* pieces[] = {"a", "bc", "<",  "f",    "fguuid:jgd", "fguuid:jg", "<x",           "\t",
                            " ", "\r", "\n", "\r\n", "\n",         "\r\n",      "地表面,145.30"};
    std::string text;
    while (text.size() < size) {
        if (random() % 5000 == 0) {
            // a line longer than the buffer, with or without a word in it
            text += std::string(300000 + random() % 1000, 'q');
            if (random() % 2 == 0) text += "<";
        }
        text += pieces[random() % std::size(pieces)];
    }
    return text;
}

std::vector<std::string> FilteredLines(TextLineReader& reader, const std::string& first, const std::string& second) {
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.ReadLine(line)) {
        const bool holds = (!first.empty() && line.find(first) != std::string_view::npos) ||
                           (!second.empty() && line.find(second) != std::string_view::npos);
        if (holds) lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> LinesWith(TextLineReader& reader, const std::string& first, const std::string& second) {
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.ReadLineWith(first, second, line)) lines.emplace_back(line);
    return lines;
}

// Where a line ends and what of its end is dropped: only a carriage return right before the
// line feed goes; one anywhere else, or at the end of the text, is the line's own.
TEST(LineRule, FindLineEndDropsOnlyTheCarriageReturnBeforeTheLineFeed) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t length;
        std::size_t next;
        bool fed;
    };
    const Case cases[] = {
        {"LF", "ab\ncd", 2, 3, true},
        {"CR LF", "ab\r\ncd", 2, 4, true},
        {"CR CR LF drops one", "ab\r\r\n", 3, 5, true},
        {"a lone CR inside", "a\rb\n", 3, 4, true},
        {"an empty line", "\nx", 0, 1, true},
        {"an empty line with CR LF", "\r\nx", 0, 2, true},
        {"no line feed", "abc", 3, 3, false},
        {"a CR at the end without a line feed stays", "ab\r", 3, 3, false},
        {"an empty text", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineEnd end = FindLineEnd(c.text.data(), c.text.size());
        EXPECT_EQ(end.length, c.length);
        EXPECT_EQ(end.next, c.next);
        EXPECT_EQ(end.fed, c.fed);
    }
}

// Every way of reading a text line by line gives the same lines: the reader through buffers of
// every small size (a CR at the end of one buffer, its LF at the start of the next), and a walk
// of its own over blocks that carries the unended line into the next block and splits with
// FindLineEnd, as the threaded walk does.
TEST(LineRule, TheReaderAndABlockWalkSplitAlike) {
    std::mt19937_64 random(99);
    const std::string texts[] = {
        "a\r\nb", "a\r", "\r\n\r\n",     "a\r\r\nb\rc\n",          "\n\n",
        "",       "\r",  "x\r\ny\r\n\r", RandomText(random, 3000), RandomText(random, 700000),
    };
    testing::TempDir dir;
    for (std::size_t t = 0; t < std::size(texts); ++t) {
        const std::string& text = texts[t];
        SCOPED_TRACE("text " + std::to_string(t));
        std::vector<std::string> expected;  // the lines by FindLineEnd over the whole text
        for (std::size_t at = 0; at < text.size();) {
            const LineEnd end = FindLineEnd(text.data() + at, text.size() - at);
            expected.emplace_back(text, at, end.length);
            at += end.next;
        }
        testing::WriteFile(dir.File("t.txt"), text);
        for (const std::size_t size : {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{64}}) {
            SCOPED_TRACE("buffer " + std::to_string(size));
            TextLineReader reader(size);
            ASSERT_TRUE(reader.Open(dir.File("t.txt")).ok());
            std::vector<std::string> lines;
            std::string line;
            while (reader.ReadString(line)) lines.push_back(line);
            EXPECT_EQ(lines, expected);

            // blocks of `size` bytes after the carried start of a line, grown while a line fills one
            std::vector<std::string> walked;
            std::string block;
            std::size_t taken = 0;
            for (std::size_t room = size;;) {
                const std::size_t more = std::min(room - block.size(), text.size() - taken);
                block.append(text, taken, more);
                taken += more;
                const bool atEnd = taken == text.size();
                const std::size_t complete = atEnd ? block.size() : StartOfLine(block.data(), block.size());
                if (complete == 0 && !atEnd) {
                    room *= 2;
                    continue;
                }
                for (std::size_t at = 0; at < complete;) {
                    const LineEnd end = FindLineEnd(block.data() + at, complete - at);
                    walked.emplace_back(block, at, end.length);
                    at += end.next;
                }
                if (atEnd) break;
                block.erase(0, complete);
                room = std::max(size, block.size() * 2);
            }
            EXPECT_EQ(walked, expected);
        }
    }
}

// Passing over lines in bulk must yield exactly the lines that a line-by-line test keeps,
// whether a word stands at a buffer boundary, in a line longer than the buffer or in the
// last line without a terminator; and the next reads go on from the right place.
TEST(TextLineReader, ReadLineWithYieldsTheLinesThatHoldEitherWord) {
    testing::TempDir dir;
    std::mt19937_64 random(4711);
    const std::pair<std::string, std::string> words[] = {{"<", "fguuid:jgd"}, {"<", ""},    {"", "fguuid:jgd"},
                                                         {"fguuid:jgd", "<"}, {"q<", "bc"}, {"", ""}};
    for (int round = 0; round < 6; ++round) {
        const std::string text = RandomText(random, 200000 + 400000 * static_cast<std::size_t>(round));
        testing::WriteFile(dir.File("t.txt"), text);
        for (const auto& [first, second] : words) {
            SCOPED_TRACE("round " + std::to_string(round) + ", words '" + first + "' '" + second + "'");
            TextLineReader reference;
            ASSERT_TRUE(reference.Open(dir.File("t.txt")).ok());
            const std::vector<std::string> expected = FilteredLines(reference, first, second);
            TextLineReader fromFile;
            ASSERT_TRUE(fromFile.Open(dir.File("t.txt")).ok());
            EXPECT_EQ(LinesWith(fromFile, first, second), expected);
            EXPECT_EQ(fromFile.BytesRead(), text.size());
            TextLineReader fromMemory;
            fromMemory.OpenText(text);
            EXPECT_EQ(LinesWith(fromMemory, first, second), expected);
        }
    }
}

TEST(TextLineReader, ReadLineWithAndReadLineMix) {
    TextLineReader reader;
    reader.OpenText("a\r\nb<\r\nc\r\nfguuid:jgd\nd<e\n<");
    std::string_view line;
    ASSERT_TRUE(reader.ReadLineWith("<", "", line));
    EXPECT_EQ(line, "b<");
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "c");
    ASSERT_TRUE(reader.ReadLineWith("<", "fguuid:jgd", line));
    EXPECT_EQ(line, "fguuid:jgd");
    ASSERT_TRUE(reader.ReadLineWith("<", "", line));
    EXPECT_EQ(line, "d<e");
    ASSERT_TRUE(reader.ReadLineWith("<", "", line));
    EXPECT_EQ(line, "<");
    EXPECT_FALSE(reader.ReadLineWith("<", "", line));
    reader.Rewind();
    ASSERT_TRUE(reader.ReadLineWith("jgd", "", line));
    EXPECT_EQ(line, "fguuid:jgd");
}

// A streamed line beyond the limit is refused and named by its number, however the lines
// before it were read (one by one or passed over in search of a word), whatever the buffer
// size, and whether the line ends in LF, CR LF or the end of the file.
TEST(TextLineReader, RefusesALineLongerThanTheLimitAndNamesIt) {
    const std::string atLimit(kMaxLineLength, 'x');
    struct Case {
        const char* name;
        std::string text;
        const char* failure;  // nullptr: every line is read
    };
    const Case cases[] = {
        {"a line at the limit", "a\n" + atLimit + "\nb\n", nullptr},
        {"a line at the limit with CR LF", "a\r\n" + atLimit + "\r\nb", nullptr},
        {"a last line at the limit", "a\n" + atLimit, nullptr},
        {"one byte over", "a\nb\n" + atLimit + "y\nc\n", "line 3 is longer than 1048576 bytes"},
        {"one byte over with CR LF", "a\r\n" + atLimit + "y\r\n", "line 2 is longer than 1048576 bytes"},
        {"a last line with a lone CR", "a\n" + atLimit + "\r", "line 2 is longer than 1048576 bytes"},
        {"far beyond the limit", "a\n\n" + std::string(6 * kMaxLineLength, 'z') + "\n",
         "line 3 is longer than 1048576 bytes"},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        testing::WriteFile(dir.File("t.txt"), c.text);
        for (const std::size_t buffer : {std::size_t{7}, TextLineReader::kDefaultBufferSize}) {
            for (const bool search : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer) +
                             (search ? ", searching" : ""));
                TextLineReader reader(buffer);
                ASSERT_TRUE(reader.Open(dir.File("t.txt")).ok());
                std::string_view line;
                std::size_t longest = 0;
                while (search ? reader.ReadLineWith("x", "z", line) : reader.ReadLine(line)) {
                    longest = std::max(longest, line.size());
                }
                if (c.failure == nullptr) {
                    EXPECT_EQ(reader.ReadError(), "");
                    EXPECT_EQ(longest, kMaxLineLength);
                } else {
                    EXPECT_LE(longest, kMaxLineLength);
                    EXPECT_EQ(reader.ReadFailure().reason(), c.failure);
                    // a rescan does not read the refused line after all
                    reader.Rewind();
                    EXPECT_FALSE(reader.ReadLine(line));
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorlin
