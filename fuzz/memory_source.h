#pragma once
// Bytes in memory handed out in pieces of a chosen size, as an archive member or a pipe hands
// them out: for the targets whose reader takes a stream, without a file for each input.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/byte_source.h"

namespace quorlin::fuzz {

class PiecewiseSource final : public ByteSource {
public:
    // `bytes` must outlive the source.
    PiecewiseSource(std::string_view bytes, std::size_t piece)
        : bytes_(bytes), piece_(std::max<std::size_t>(piece, 1)) {}
    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = std::min({size, piece_, bytes_.size() - at_});
        if (got > 0) std::memcpy(buffer, bytes_.data() + at_, got);
        at_ += got;
        return Status::Success();
    }
    Status Rewind() override {
        at_ = 0;
        return Status::Success();
    }

private:
    std::string_view bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

}  // namespace quorlin::fuzz
