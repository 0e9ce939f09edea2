#pragma once
// The manual page quorlin2-cli(1), made from the same options and texts as --help.

#include <string>
#include <string_view>

namespace quorlin {

// The page in roff (man macros); `version` goes into its footer.
std::string CliManualPage(std::string_view version);

}  // namespace quorlin
