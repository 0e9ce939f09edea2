#pragma once
// A test double for CsvSink that keeps the CSV in memory: for comparing the bytes of walks in
// the tests and the fuzz targets.

#include <string>
#include <string_view>

#include "convert/converter.h"

namespace quorlin::testing {

class StringSink final : public CsvSink {
public:
    Status Write(std::string_view bytes) override {
        text.append(bytes);
        return Status::Success();
    }
    std::string text;
};

}  // namespace quorlin::testing
