#pragma once
// Doubles printed to the last bit, for comparisons and failure messages.

#include <cstdio>
#include <string>

namespace quorlin::testing {

// The hexadecimal form, "%a": equal texts mean equal doubles (and the same sign of zero).
inline std::string Hex(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

// The hexadecimal form and the decimal one of 17 significant digits: "0x1.8p+1 (3)".
inline std::string HexAndDecimal(double v) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%a (%.17g)", v, v);
    return buffer;
}

}  // namespace quorlin::testing
