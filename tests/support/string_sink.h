#pragma once
// Test doubles for CsvSink and CsvDestination that keep the CSV in memory: for comparing the
// bytes of walks and conversions in the tests and the fuzz targets.

#include <string>
#include <string_view>

#include "convert/conversion.h"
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

// The lines of committed conversions; those of an abandoned one are dropped.
class StringDestination final : public CsvDestination {
public:
    Status Open(const ConversionPlan&) override {
        start_ = text.size();
        return Status::Success();
    }
    Status Write(std::string_view bytes) override {
        text.append(bytes);
        return Status::Success();
    }
    Status Commit() override { return Status::Success(); }
    void Abandon() override { text.resize(start_); }
    std::string text;

private:
    std::size_t start_ = 0;
};

}  // namespace quorlin::testing
