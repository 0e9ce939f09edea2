/*
 * Checks that UTF-8 written in arbitrary pieces reaches a console as whole UTF-16 characters,
 * while a stream that is no console gets its bytes untouched. A ConsoleText built with a writer
 * function hands it the converted units, so a recording fake can stand in for the console. The
 * start of an unfinished sequence waits for the next write and is let out when the object is
 * destroyed; tests that look at the final text therefore end its scope first.
 */
#include "common/platform_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quorlin {
namespace {

// A console that records every batch of units handed to it.
struct FakeConsole {
    std::vector<std::u16string> writes;
    ConsoleText::ConsoleWriter Writer() {
        // The function holds a pointer to this object, so the FakeConsole must outlive the
        // ConsoleText that uses it and must not be moved meanwhile.
        return [this](std::u16string_view units) {
            writes.emplace_back(units);
            return true;
        };
    }
    // Joining the batches keeps the comparison independent of how the text was divided among
    // calls.
    std::u16string All() const {
        std::u16string all;
        for (const std::u16string& w : writes) all += w;
        return all;
    }
};

// Expected units written out by hand from the code charts: 標 U+6A19, 高 U+9AD8, 𠮷 U+20BB7
// (surrogates D842 DFB7), é U+00E9.
TEST(ConsoleText, ASequenceCutBetweenTwoWritesReachesTheConsoleWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::u16string expected;
    };
    // A held start is judged again when more bytes come: E6 then A8 99 gives U+6A19, but E6 then
    // "x" can no longer be completed and gives U+FFFD before the x.
    const Case cases[] = {
        {"whole lines", {"標高\n", "é\n"}, u"\u6A19\u9AD8\n\u00E9\n"},
        {"three bytes cut after the first", {"\xE6", "\xA8\x99\n"}, u"\u6A19\n"},
        {"three bytes cut after the second", {"a\xE6\xA8", "\x99"}, u"a\u6A19"},
        {"four bytes in four writes", {"\xF0", "\xA0", "\xAE", "\xB7"}, u"\U00020BB7"},
        {"two bytes cut", {"\xC3", "\xA9"}, u"\u00E9"},
        {"a stray continuation byte is replaced, not held", {"a\x80", "b"}, u"a\uFFFDb"},
        {"a lead byte followed by ASCII is replaced", {"\xE6", "x"}, u"\uFFFDx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConsole console;
        {
            // The writer makes this a console even when the test's own stdout is redirected.
            ConsoleText text(stdout, console.Writer());
            ASSERT_TRUE(text.ToConsole());
            for (const std::string& w : c.writes) EXPECT_TRUE(text.Write(w));
        }
        EXPECT_EQ(console.All(), c.expected);
    }
}

TEST(ConsoleText, ASequenceStillCutAtTheEndShowsAsOneReplacement) {
    FakeConsole console;
    {
        ConsoleText text(stdout, console.Writer());
        EXPECT_TRUE(text.Write("ab\xE6\xA8"));
        // E6 A8 could still become a character, so nothing is shown for it yet. Destruction then
        // turns both bytes into one U+FFFD.
        EXPECT_EQ(console.All(), u"ab");
    }
    EXPECT_EQ(console.All(), u"ab\uFFFD");
}

TEST(ConsoleText, AConsoleThatRefusesTheTextIsAFailedWrite) {
    ConsoleText text(stdout, [](std::u16string_view) { return false; });
    EXPECT_FALSE(text.Write("x\n"));
}

// Redirected output is the UTF-8 bytes, a cut sequence included, with nothing held back.
TEST(ConsoleText, AStreamThatIsNoConsoleGetsTheBytesUnchanged) {
    // Declared before the ConsoleText, so the stream is closed only after that object is gone.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_NE(file, nullptr);
    ConsoleText text(file.get());
    EXPECT_FALSE(text.ToConsole());
    EXPECT_TRUE(text.Write("標\xE9"));
    EXPECT_TRUE(text.Write("\xAB\x98\n"));
    // C requires a repositioning between writing and reading the same stream; it also sends the
    // buffered bytes out.
    std::rewind(file.get());
    char buffer[64] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    EXPECT_EQ(std::string(buffer, n), "標高\n");
}

TEST(ConsoleText, WholeUtf8LengthHoldsBackOnlyAStartThatMoreBytesCouldFinish) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t expected;
    };
    // The result is the count of bytes that can be converted now. C0 and F5 can start no valid
    // sequence, so they count as finished; held back, they would wait for bytes that cannot help.
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"whole three bytes", "\xE6\xA8\x99", 3},
        {"lead of three alone", "a\xE6", 1},
        {"two of three", "a\xE6\xA8", 1},
        {"three of four", "\xF0\xA0\xAE", 0},
        {"whole four", "\xF0\xA0\xAE\xB7", 4},
        {"continuation bytes alone", "\x80\x80", 2},
        {"a byte that starts nothing (C0)", "a\xC0", 2},
        {"a byte that starts nothing (F5)", "a\xF5", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WholeUtf8Length(c.text), c.expected);
    }
}

}  // namespace
}  // namespace quorlin
