/*
 * Turns command-line arguments into a flat list of inputs, each with a kind and a size.
 * ExpandInputs sorts out standard input, folders and plain paths; ExpandFolder walks a folder
 * depth first and appends to the same two lists, so the result keeps the order of the arguments.
 * Paths stay UTF-8 strings outside the filesystem calls and are converted only around them.
 */
#include "cli/input_list.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/path_text.h"
#include "convert/archive_input.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;

// Going through u8string makes the path read the bytes as UTF-8 on every platform; a plain char
// string would be read in the code page on Windows.
fs::path FsPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool WantedInFolder(std::string_view name) {
    // Without this check the subtraction below would wrap around and substr would throw.
    if (name.size() < 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return tail == ".xml" || tail == ".XML" || tail == ".zip" || tail == ".ZIP";
}

std::uint64_t SizeOf(const fs::path& path) {
    std::error_code ec;
    // On an error file_size returns the largest possible number, hence the explicit 0.
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

InputItem ItemFor(const std::string& path, std::uint64_t size) {
    InputItem item;
    item.path = path;
    item.kind = IsArchiveName(path) ? InputKind::Archive : InputKind::DemFile;
    item.size = size;
    return item;
}

void ExpandFolder(const std::string& folder, std::vector<InputItem>& items, std::vector<InputFailure>& failures) {
    struct Entry {
        std::string name;
        bool folder = false;
        std::uint64_t size = 0;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(FsPath(folder), ec);
    // A failed increment sets ec and ends the loop, so the check after it catches errors from both
    // opening and reading.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code statError;
        const bool link = entry.is_symlink(statError);
        const bool isFolder = entry.is_directory(statError);
        // is_directory follows links, so only links to folders are skipped here; a link to a file
        // is still taken.
        if (isFolder && link) continue;
        Entry e;
        e.name = Utf8(entry.path().filename());
        e.folder = isFolder;
        if (!isFolder) {
            if (!WantedInFolder(e.name)) continue;
            e.size = SizeOf(entry.path());
        }
        entries.push_back(std::move(e));
    }
    // The entries read before the error are dropped, so a folder is listed completely or reported.
    // A failing subfolder does not stop its parent.
    if (ec) {
        failures.push_back({folder, "cannot read the folder: " + ec.message()});
        return;
    }
    // Directory order is unspecified. By bytes, "B.xml" comes before "a.xml".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& e : entries) {
        const std::string path = JoinPath(folder, e.name);
        if (e.folder) {
            ExpandFolder(path, items, failures);
        } else {
            items.push_back(ItemFor(path, e.size));
        }
    }
}

}  // namespace

void ExpandInputs(const std::vector<std::string>& args, std::vector<InputItem>& items,
                  std::vector<InputFailure>& failures) {
    for (const std::string& arg : args) {
        if (arg == "-") {
            InputItem item;
            item.path = arg;
            item.kind = InputKind::StandardInput;
            items.push_back(item);
            continue;
        }
        std::error_code ec;
        const fs::path path = FsPath(arg);
        // This follows links, so a linked folder named on the command line is entered, unlike one
        // found below a folder. An error gives false, and the path goes on as a file.
        if (fs::is_directory(path, ec)) {
            ExpandFolder(arg, items, failures);
            continue;
        }
        items.push_back(ItemFor(arg, SizeOf(path)));
    }
}

}  // namespace quorlin
