/*
 * Joins the input's folder, its file name cut at the first dot, and the CSV extension.
 */
#include "convert/output_naming.h"

namespace quorlin {

std::string OutputLabelFor(std::string_view inputPath, PathStyle style) {
    const std::string name = BaseName(inputPath, style);
    // Without a dot, find returns npos, which substr takes as the whole name.
    return name.substr(0, name.find('.'));
}

std::string OutputPathFor(std::string_view inputPath, PathStyle style) {
    std::string path = FolderOf(inputPath, style);
    path += OutputLabelFor(inputPath, style);
    path += ".csv";
    return path;
}

}  // namespace quorlin
