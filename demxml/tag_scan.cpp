/*
 * Cuts an element's text out of a line by searching for its literal tags, so a start tag with
 * attributes is not found; SplitPair builds on ExtractTagText and fails on its empty result.
 */
#include "demxml/tag_scan.h"

#include <string>

namespace quorlin {

std::string_view ExtractTagText(std::string_view line, std::string_view tagName) {
    // tag names are short; build the two tags on the stack
    char startTag[128];
    char endTag[128];
    // The end tag needs three characters beyond the name, so this covers both buffers: 125 fit,
    // 126 do not.
    if (tagName.size() + 3 > sizeof startTag) return {};
    startTag[0] = '<';
    tagName.copy(startTag + 1, tagName.size());
    startTag[tagName.size() + 1] = '>';
    const std::string_view start(startTag, tagName.size() + 2);
    endTag[0] = '<';
    endTag[1] = '/';
    tagName.copy(endTag + 2, tagName.size());
    endTag[tagName.size() + 2] = '>';
    const std::string_view end(endTag, tagName.size() + 3);

    const std::size_t startAt = line.find(start);
    if (startAt == std::string_view::npos) return {};
    const std::size_t endAt = line.find(end);
    if (endAt == std::string_view::npos) return {};
    const std::size_t textBegin = startAt + start.size();
    // Without this, an end tag before the text would make the length below wrap around.
    if (endAt <= textBegin) return {};
    return line.substr(textBegin, endAt - textBegin);
}

bool SplitPair(std::string_view line, std::string_view tagName, std::string_view& first, std::string_view& second) {
    const std::string_view text = ExtractTagText(line, tagName);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return false;
    first = text.substr(0, blank);
    // "1 2 3" gives "1" and "2 3".
    second = text.substr(blank + 1);
    return true;
}

}  // namespace quorlin
