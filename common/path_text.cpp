/*
 * Cuts, joins and classifies paths by looking at their characters alone, so a result depends only
 * on the text and the style passed in. NameStart finds the one index at which FolderOf and
 * BaseName both cut, which is why their two results put together give the path back unchanged.
 * JoinPath goes the other way, through WithTrailingSeparator. The tests that ignore letter case on
 * Windows compare text folded by FoldNameCase. No function keeps state, so they can be called in
 * any order.
 */
#include "common/path_text.h"

#include <algorithm>

namespace quorlin {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the last name starts; in the Windows style a drive without a separator after it
// ("X:tile.xml", the file in X:'s current folder) comes before the name, as a folder would.
std::size_t NameStart(std::string_view path, PathStyle style) {
    const std::size_t cut = style == PathStyle::Windows ? path.find_last_of("\\/") : path.find_last_of('/');
    if (cut != std::string_view::npos) return cut + 1;
    // Reached only when the path has no separator: "X:tile.xml" gives 2 and "tile.xml" gives 0.
    return style == PathStyle::Windows && path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]) ? 2 : 0;
}

}  // namespace

bool HasSystemPrefix(std::string_view path) {
    return path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') &&
           path[3] == '\\';
}

bool IsSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

char PreferredSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::string FolderOf(std::string_view path, PathStyle style) {
    return std::string(path.substr(0, NameStart(path, style)));
}

std::string BaseName(std::string_view path, PathStyle style) {
    return std::string(path.substr(NameStart(path, style)));
}

std::string WithTrailingSeparator(std::string folder, PathStyle style) {
    // "X:" is the current folder of drive X:, and a name joins it as "X:tile.csv"; "X:\" would
    // be the drive's root
    const bool driveAlone =
        style == PathStyle::Windows && folder.size() == 2 && folder[1] == ':' && IsDriveLetter(folder[0]);
    // An empty folder must stay empty: with a separator added, JoinPath("", "t.csv") would name a
    // file in the root instead of the current folder. The emptiness test also has to come before
    // back().
    if (!folder.empty() && !IsSeparator(folder.back(), style) && !driveAlone) folder += PreferredSeparator(style);
    return folder;
}

std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style) {
    std::string path = WithTrailingSeparator(std::string(folder), style);
    path += name;
    return path;
}

std::string FoldNameCase(std::string text, PathStyle style) {
    if (style != PathStyle::Windows) return text;
    for (char& c : text) {
        // The bytes of a multi-byte UTF-8 character all lie outside A to Z, so such characters
        // pass through whole and the length never changes.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string ExtendedLengthPath(std::string_view fullPath) {
    if (HasSystemPrefix(fullPath)) return std::string(fullPath);
    std::string path(fullPath);
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    // The slashes are turned first, so the tests from here on need to look for backslashes only.
    // In the server case substr(1) drops one of the two leading separators: \\server\a becomes
    // \\?\UNC\server\a.
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (drive) return "\\\\?\\" + path;
    // \\server\share: two separators and a server name
    if (path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') return "\\\\?\\UNC" + path.substr(1);
    // Returns the argument and not the altered copy, so a relative "a/b" keeps its "/".
    return std::string(fullPath);
}

bool HasWildcard(std::string_view text) {
    const std::string_view rest = HasSystemPrefix(text) ? text.substr(4) : text;
    return rest.find_first_of("*?") != std::string_view::npos;
}

bool HasTrimmedName(std::string_view path, PathStyle style) {
    if (style != PathStyle::Windows) return false;
    // Only the first two characters go to NameStart, so that a drive is stepped over: "C:tile."
    // starts at 2 and its first name is "tile.".
    for (std::size_t at = NameStart(path.substr(0, std::min<std::size_t>(path.size(), 2)), style); at < path.size();) {
        std::size_t end = path.find_first_of("\\/", at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(at, end - at);
        // Doubled separators give empty names, which are passed over and also keep back() valid.
        // "a..\b" is caught at "a..", while "..\b" is not.
        if (!name.empty() && name != "." && name != ".." && (name.back() == ' ' || name.back() == '.')) return true;
        at = end + 1;
    }
    return false;
}

bool HasExtension(std::string_view name, std::string_view extension, PathStyle style) {
    if (name.size() < extension.size()) return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    // Only the name's tail is folded, so the extension must come in lower case or it can never
    // match here.
    if (style == PathStyle::Windows) return FoldNameCase(std::string(tail), style) == extension;
    std::string upper(extension);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return tail == extension || tail == upper;
}

bool IsDeviceName(std::string_view name, PathStyle style) {
    if (style != PathStyle::Windows) return false;
    // the system looks only at what comes before the first dot, without its trailing spaces
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string folded = FoldNameCase(std::string(stem), style);
    if (folded == "con" || folded == "prn" || folded == "aux" || folded == "nul") return true;
    // the console's input and output buffers
    if (folded == "conin$" || folded == "conout$") return true;
    // A bare "com" is an ordinary name; at least one byte must follow the three letters. "com10"
    // leaves "10", which matches neither the single digit nor the two-byte forms below.
    if (folded.size() < 4 || (folded.compare(0, 3, "com") != 0 && folded.compare(0, 3, "lpt") != 0)) return false;
    const std::string_view digit = std::string_view(folded).substr(3);
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    // U+00B9, U+00B2 and U+00B3 in UTF-8
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool IsFullPath(std::string_view path, PathStyle style) {
    if (style != PathStyle::Windows) return !path.empty() && path[0] == '/';
    if (path.size() >= 2 && IsSeparator(path[0], style) && IsSeparator(path[1], style)) return true;
    const bool driveLetter =
        path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return driveLetter && path[1] == ':' && IsSeparator(path[2], style);
}

}  // namespace quorlin
