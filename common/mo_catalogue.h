#pragma once
// Look-up in a compiled message catalogue (GNU .mo, as msgfmt writes it), for the systems
// whose C library has no gettext: there the catalogue is built into the program.

#include <optional>
#include <string_view>

namespace quorlin {

// The translation of `original` in the .mo image `catalogue` (little- or big-endian), or
// nothing when it has no entry, the entry is empty or the image is not a catalogue.
std::optional<std::string_view> FindTranslation(std::string_view catalogue, std::string_view original);

}  // namespace quorlin
