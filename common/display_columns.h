#pragma once
// How wide a text stands on a terminal: a line redrawn in place must be blanked out over the
// columns it took, and a Japanese character takes two columns for its three UTF-8 bytes.

#include <cstddef>
#include <string_view>

namespace quorlin {

// The terminal columns of UTF-8 `text`: 2 for each East Asian Wide or Fullwidth character
// (kana, kanji, full-width forms, hangul), 0 for combining marks and zero-width characters,
// 1 for every other character and for each byte that is not valid UTF-8.
std::size_t DisplayColumns(std::string_view text);

}  // namespace quorlin
