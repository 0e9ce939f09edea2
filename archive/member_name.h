#pragma once
// The name of an archive member as text. ZIP tools on Japanese Windows write names in CP932
// and leave the UTF-8 flag clear; the format's own default for such names, CP437, is one no
// user of Japanese tiles has, and reading them so turns "標高タイル.xml" into "òWìéâ^âCâï.xml".

#include <string>
#include <string_view>

namespace quorlin {

// The member name whose bytes are `raw`, as UTF-8: unchanged when it is valid UTF-8 (every
// name that carries the UTF-8 flag, and plain ASCII), otherwise read as CP932.
std::string MemberNameText(std::string_view raw);

// Why a member called `name` (UTF-8) is not converted, on any system: its CSV is placed by its
// last name alone, and a name that holds a colon (a drive such as "C:evil.xml", or a stream on
// Windows), begins with a separator or holds a ".." folder ("/" and "\" both separate) is
// made to reach past the output folder. Empty for a name that can be taken.
std::string MemberNameProblem(std::string_view name);

}  // namespace quorlin
