#pragma once
// The manual page quorlin2-cli(1), made from the same options and texts as --help.

#include <functional>
#include <string>
#include <string_view>

namespace quorlin {

// What gives a text of the page in the page's language.
using ManualTranslation = std::function<std::string(const char* english)>;

// The page in roff (man macros); `version` goes into its footer. With `translate` the page is
// in its language (the Japanese page, from the catalogue), each paragraph filled here and set
// unfilled, as roff breaks lines only at spaces and Japanese has none; without it, English.
std::string CliManualPage(std::string_view version, const ManualTranslation& translate = {});

}  // namespace quorlin
