/*
 * Creates a randomly named folder under the system's temporary directory and removes it with its
 * contents in the destructor, where an error_code takes the errors so that a failed removal does
 * not throw.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace quorlin::testing {

TempDir::TempDir() {
    std::random_device device;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("quorlin-test-" + std::to_string(device()));
        // False means that the name is already taken, so another is tried.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.generic_string() + "/";
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // a test may have made the folder read-only
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

}  // namespace quorlin::testing
