/*
 * Runs ExtractTagText and SplitPair over tables of single lines. The first finds the text between
 * a start tag and an end tag; the second cuts such a text in two at a blank. This is plain text
 * search, not XML parsing: entities, nested markup and outer blanks come back as written, and a
 * tag not closed on its line gives no text.
 */
#include "demxml/tag_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin {
namespace {

TEST(ExtractTagText, TakesTheTextBetweenTheFirstTagsOfOneLine) {
    struct Case {
        const char* name;
        const char* line;
        const char* tag;
        const char* expected;
    };
    // The tag name is matched together with its closing bracket, so gml:low is not found in
    // gml:lowerCorner.
    const Case cases[] = {
        {"indented element", "\t\t<gml:low>0 0</gml:low>", "gml:low", "0 0"},
        {"end tag before start tag", "</gml:low>1 2<gml:low>", "gml:low", ""},
        {"start tag directly followed by end tag", "<gml:low></gml:low>", "gml:low", ""},
        {"start tag only", "<gml:low>0 0", "gml:low", ""},
        {"end tag only", "0 0</gml:low>", "gml:low", ""},
        {"start tag twice runs to the first end tag", "<a>1<a>2</a>3</a>", "a", "1<a>2"},
        {"blanks and entities kept", "<alti> 12&amp;3 </alti>", "alti", " 12&amp;3 "},
        {"prefix of another element does not match", "<gml:lowerCorner>1 2</gml:lowerCorner>", "gml:low", ""},
        {"nested markup returned as text", "<a><b>x</b></a>", "a", "<b>x</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(ExtractTagText(c.line, c.tag)), c.expected);
    }
}

TEST(SplitPair, SplitsAtTheFirstBlankOnly) {
    struct Case {
        const char* name;
        const char* line;
        bool splits;
        const char* first;
        const char* second;
    };
    // The blank itself is dropped. In 1 2 3 the cut falls at index 1 and leaves 2 3 as the second
    // part; with a leading blank it falls at index 0, so the split succeeds with an empty first
    // part.
    const Case cases[] = {
        {"two numbers", "<p>35.25 138.5</p>", true, "35.25", "138.5"},
        {"leading blank gives empty first", "<p> 1 2</p>", true, "", "1 2"},
        {"three numbers keep the rest together", "<p>1 2 3</p>", true, "1", "2 3"},
        {"a tab does not split", "<p>1\t2</p>", false, "old1", "old2"},
        {"empty text does not split", "<p></p>", false, "old1", "old2"},
        {"single number does not split", "<p>35.25</p>", false, "old1", "old2"},
        {"tags on different lines give no text", "<p>1 2", false, "old1", "old2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset so that a refused split can be seen to leave both outputs alone.
        std::string_view first = "old1";
        std::string_view second = "old2";
        EXPECT_EQ(SplitPair(c.line, "p", first, second), c.splits);
        EXPECT_EQ(std::string(first), c.first);
        EXPECT_EQ(std::string(second), c.second);
    }
}

}  // namespace
}  // namespace quorlin
