// Writes the manual page quorlin2-cli(1) at build time:
//   quorlin2-cli-manual VERSION FILE [CATALOGUE]
// With CATALOGUE (a compiled .mo file, such as build/share/locale/ja/LC_MESSAGES/quorlin2.mo)
// the page is in its language, each text taken from it; without, English.
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "cli/cli_manual.h"
#include "common/mo_catalogue.h"

namespace {

bool ReadWhole(const char* path, std::string& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char block[65536];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: quorlin2-cli-manual VERSION FILE [CATALOGUE]\n", stderr);
        return 2;
    }
    std::string catalogue;
    if (argc == 4 && !ReadWhole(argv[3], catalogue)) {
        std::perror(argv[3]);
        return 1;
    }
    quorlin::ManualTranslation translate;
    if (argc == 4) {
        translate = [&catalogue](const char* english) {
            const auto found = quorlin::FindTranslation(catalogue, english);
            return found ? std::string(*found) : std::string(english);
        };
    }
    const std::string page = quorlin::CliManualPage(argv[1], translate);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
