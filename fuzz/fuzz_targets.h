#pragma once
// The bodies of the fuzz targets. Each takes arbitrary bytes, runs one reader over them and
// aborts (after a line on stderr) when the reader breaks a promise of its interface; crashes,
// leaks and undefined behaviour are left to the sanitizers. The libFuzzer entry points call
// these, and the regression test replays every saved crashing input through them.

#include <cstddef>
#include <cstdint>

namespace quorlin::fuzz {

// The DEM reader on the bytes as a file's text: encoding detection, the header readers of
// both encodings, the conversion plan and the walk into a CSV sink whose lines are checked,
// for latitude and longitude and for zone 9, read through a buffer of a few bytes, on one
// thread and on several; and the same bytes converted as an archive member read in pieces and
// as open text, which must agree.
int DemReaderOneInput(const std::uint8_t* data, std::size_t size);

// The settings reader on the bytes as a settings file: section listing, key lookups and the
// zone parameters taken from them.
int SettingsReaderOneInput(const std::uint8_t* data, std::size_t size);

// The buffered line reader against a plain split of the same bytes, from a file, a stream and
// memory, through a buffer of a few bytes so that every boundary case comes with short inputs.
int LineReaderOneInput(const std::uint8_t* data, std::size_t size);

// The archive reader on the bytes as a ZIP file: every member named like a tile read whole
// and converted, or failed with a reason; the same results when the archive is read again and
// when its top level is taken entry by entry.
int ArchiveReaderOneInput(const std::uint8_t* data, std::size_t size);

}  // namespace quorlin::fuzz
