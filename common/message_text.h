#pragma once
// Text from outside the program (a path, a member's name, a settings line) made fit for a
// one-line message: a control character would end the line early, forge a line of its own or
// reach the terminal as a command, so each one shows as \xNN instead.

#include <string>
#include <string_view>

namespace quorlin {

// `text` with every control character as "\x" and two lower-case hex digits: the bytes below
// 0x20 and 0x7F, and the C1 controls U+0080..U+009F as their two UTF-8 bytes ("\xc2\x9b").
// Everything else, other UTF-8 included, is kept as it is, so a second pass changes nothing.
std::string MessageText(std::string_view text);

}  // namespace quorlin
