#pragma once
// Where the CSV bytes of a walk go, in blocks of whole lines.

#include <string_view>

#include "common/status.h"

namespace quorlin {

class CsvSink {
public:
    virtual ~CsvSink() = default;
    virtual Status Write(std::string_view bytes) = 0;
};

}  // namespace quorlin
