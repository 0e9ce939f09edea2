// Writes the manual page quorlin2-cli(1) at build time: quorlin2-cli-manual VERSION FILE
#include <cstdio>
#include <string>

#include "cli/cli_manual.h"

// Builds the whole page in memory before opening the output, and exits with 2 for wrong arguments
// or 1 for a file error.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: quorlin2-cli-manual VERSION FILE\n", stderr);
        return 2;
    }
    const std::string page = quorlin::CliManualPage(argv[1]);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
    // fclose comes first so that the file is closed even after a short write; it can also fail
    // itself while flushing buffered bytes.
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
