#include "archive/member_name.h"

#include <algorithm>

#include "common/message_catalogue.h"
#include "common/platform_text.h"

namespace quorlin {

std::string MemberNameText(std::string_view raw) {
    // a name that is valid UTF-8 is taken as such even without the flag: CP932 text that
    // happens to be valid UTF-8 is rare, and tools that write UTF-8 often forget the flag
    if (IsValidUtf8(raw)) return std::string(raw);
    return Utf8FromCp932(raw);
}

std::string MemberNameProblem(std::string_view name) {
    if (name.find(':') != std::string_view::npos) {
        return Tr("the member's name holds a colon, which names a drive on Windows: it is not converted");
    }
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
        return Tr(
            "the member's name begins with a separator, which names a place outside the output folder: it is "
            "not converted");
    }
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t end = std::min(name.find_first_of("/\\", at), name.size());
        if (name.substr(at, end - at) == "..") {
            return Tr(
                "the member's name holds a \"..\" folder, which leads outside the output folder: it is not "
                "converted");
        }
        at = end + 1;
    }
    return std::string();
}

}  // namespace quorlin
