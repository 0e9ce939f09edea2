/*
 * Checks how MessageText makes control characters visible as \x and two hex digits per byte while
 * other text passes unchanged. Each case is also run through twice, which must give the same
 * result as once.
 */
#include "common/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin {
namespace {

TEST(MessageText, ControlCharactersShowAsHexAndOtherTextStays) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // U+009B is the bytes C2 9B and shows as \xc2\x9b, while C2 A0 lies just past the C1 range and
    // stays. The split literal keeps the 2 of "2Jb" out of the hex escape, and the explicit length
    // keeps the NUL in its text.
    const Case cases[] = {
        {"a line feed cannot start a forged line", "a\nquorlin2-cli: all good.xml", "a\\x0aquorlin2-cli: all good.xml"},
        {"escape sequences and BEL", "\x1b[2J\x1b]0;t\x07.xml", "\\x1b[2J\\x1b]0;t\\x07.xml"},
        {"CR, TAB, NUL and DEL", std::string("\r\t\0\x7f", 4), "\\x0d\\x09\\x00\\x7f"},
        {"a C1 CSI in UTF-8",
         "a\xc2\x9b"
         "2Jb",
         "a\\xc2\\x9b2Jb"},
        {"NEL and U+009F, the ends of the C1 range", "\xc2\x85\xc2\x9f", "\\xc2\\x85\\xc2\\x9f"},
        {"U+00A0 and Japanese stay", "\xc2\xa0標高.xml", "\xc2\xa0標高.xml"},
        {"a lone C2 at the end stays", "a\xc2", "a\xc2"},
        {"a backslash of a Windows path stays", "D:\\dem\\x41.xml", "D:\\dem\\x41.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageText(c.text), c.shown);
        // front ends may pass a text through twice (a reason naming a path already shown)
        EXPECT_EQ(MessageText(MessageText(c.text)), c.shown);
    }
}

}  // namespace
}  // namespace quorlin
