#pragma once
// A sink that keeps the CSV in memory: for comparing the bytes of walks.

#include <string>
#include <string_view>

#include "convert/converter.h"

namespace quorlin {

class StringSink final : public CsvSink {
public:
    Status Write(std::string_view bytes) override {
        text.append(bytes);
        return Status::Success();
    }
    std::string text;
};

}  // namespace quorlin
