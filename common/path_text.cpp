#include "common/path_text.h"

namespace quorlin {
namespace {

std::size_t NameStart(std::string_view path, PathStyle style) {
    const std::size_t cut = style == PathStyle::Windows ? path.find_last_of("\\/") : path.find_last_of('/');
    return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

bool IsSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

char PreferredSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::string FolderOf(std::string_view path, PathStyle style) {
    return std::string(path.substr(0, NameStart(path, style)));
}

std::string BaseName(std::string_view path, PathStyle style) {
    return std::string(path.substr(NameStart(path, style)));
}

std::string WithTrailingSeparator(std::string folder, PathStyle style) {
    if (!folder.empty() && !IsSeparator(folder.back(), style)) folder += PreferredSeparator(style);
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
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace quorlin
