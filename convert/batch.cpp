/*
 * Splits an input path once, just after its last separator, and builds the folder, the label and
 * the CSV path from that split.
 */
#include "convert/batch.h"

namespace quorlin {
namespace {

std::size_t NameStart(std::string_view path, PathStyle style) {
    const std::size_t cut =
        style == PathStyle::Windows ? path.find_last_of("\\/") : path.find_last_of('/');
    // Without a separator the whole path is the name and the folder is empty.
    return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

std::string OutputLabelFor(std::string_view inputPath, PathStyle style) {
    const std::string_view name = inputPath.substr(NameStart(inputPath, style));
    // Cuts at the first dot, so "data/a.b.xml" gives "a" and then "data/a.csv".
    return std::string(name.substr(0, name.find('.')));
}

std::string FolderOf(std::string_view path, PathStyle style) {
    return std::string(path.substr(0, NameStart(path, style)));
}

std::string OutputPathFor(std::string_view inputPath, PathStyle style) {
    const std::size_t start = NameStart(inputPath, style);
    std::string path(inputPath.substr(0, start));
    path += OutputLabelFor(inputPath, style);
    path += ".csv";
    return path;
}

}  // namespace quorlin
