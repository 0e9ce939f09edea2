#pragma once
// Taking an element's text from a single line, without parsing XML.

#include <string_view>

namespace quorlin {

// True when `marker` occurs anywhere in `line` (byte-wise, case-sensitive).
inline bool Contains(std::string_view line, std::string_view marker) {
    return line.find(marker) != std::string_view::npos;
}

// The text between the first "<tagName>" and the first "</tagName>" of the line, unchanged
// (no trimming, no entity decoding); empty when either tag is missing or the end tag does not
// come after the start tag. `tagName` has no angle brackets, e.g. "gml:lowerCorner".
// The result is a view into `line`.
std::string_view ExtractTagText(std::string_view line, std::string_view tagName);

// Splits the element's text at its first blank (code 32; a tab does not split): `first` gets
// what stands before it, `second` everything after it. False, with both left as they were,
// when the text holds no blank. The parts are views into `line`.
bool SplitPair(std::string_view line, std::string_view tagName, std::string_view& first, std::string_view& second);

}  // namespace quorlin
