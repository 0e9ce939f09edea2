/*
 * Copies the text byte by byte, replacing control bytes with hex escapes and looking one byte
 * ahead for the two-byte C1 controls.
 */
#include "common/message_text.h"

namespace quorlin {
namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace

std::string MessageText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the test for below
        // 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            AppendEscaped(out, byte);
            continue;
        }
        // a terminal takes U+009B for ESC [ just as it takes the two bytes
        if (byte == 0xC2 && i + 1 < text.size()) {
            // U+00A0 (C2 A0) lies just past this range and is copied.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                AppendEscaped(out, byte);
                AppendEscaped(out, next);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace quorlin
