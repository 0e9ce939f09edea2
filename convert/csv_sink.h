#pragma once
// Where the CSV bytes of a walk go, in blocks of whole lines.

#include <cstdint>
#include <string_view>

#include "common/status.h"

namespace quorlin {

class CsvSink {
public:
    virtual ~CsvSink() = default;
    virtual Status Write(std::string_view bytes) = 0;
    // After a Write of a walk: the cells in all the lines it has handed over so far, so that a
    // front end can show a file's cells while it is written (from the thread that wrote).
    virtual void CellsWritten(std::uint64_t cells) { (void)cells; }
};

}  // namespace quorlin
