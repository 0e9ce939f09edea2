#include "archive/member_name.h"

#include "common/platform_text.h"

namespace quorlin {

std::string MemberNameText(std::string_view raw) {
    // a name that is valid UTF-8 is taken as such even without the flag: CP932 text that
    // happens to be valid UTF-8 is rare, and tools that write UTF-8 often forget the flag
    if (IsValidUtf8(raw)) return std::string(raw);
    return Utf8FromCp932(raw);
}

}  // namespace quorlin
