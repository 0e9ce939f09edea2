// libFuzzer's entry point; QUORLIN_FUZZ_TARGET names the target body this executable runs.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return quorlin::fuzz::QUORLIN_FUZZ_TARGET(data, size);
}
