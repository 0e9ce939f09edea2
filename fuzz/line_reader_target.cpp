// The buffered line reader against a plain split of the same bytes, read line by line and
// skipping to the lines that hold a word, from a file, from a stream handed out in pieces and
// from text in memory. The reader's buffer is a few bytes long, so that short inputs have
// their lines start, end and have their CR LF (or a word) cut at its boundary, and run longer
// than it.

#include <string>
#include <string_view>
#include <vector>

#include "common/text_line_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/memory_source.h"
#include "fuzz/scratch_file.h"

namespace quorlin::fuzz {
namespace {

// The line model written out plainly: text up to each LF, a CR directly before the LF going
// with it; a last line without LF is kept as it stands.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) {
            lines.emplace_back(text.substr(at));
            break;
        }
        std::size_t end = lf;
        if (end > at && text[end - 1] == '\r') --end;
        lines.emplace_back(text.substr(at, end - at));
        at = lf + 1;
    }
    return lines;
}

void CheckReads(TextLineReader& reader, const std::vector<std::string>& expected, std::uint64_t size, const char* how) {
    for (int pass = 0; pass < 2; ++pass) {
        reader.Rewind();
        const std::uint64_t before = reader.BytesRead();
        std::size_t n = 0;
        std::string_view line;
        while (reader.ReadLine(line)) {
            Check(n < expected.size(), how, "more lines than the text holds");
            Check(line == expected[n], how, line);
            ++n;
        }
        Check(n == expected.size(), how, "fewer lines than the text holds");
        Check(reader.BytesRead() - before == size, how, "bytes read differ from the size");
        Check(reader.ReadError().empty(), how, reader.ReadError());
        // the end stays the end
        Check(!reader.ReadLine(line), how, "a line after the end");
    }
    // the copying read gives the same lines
    reader.Rewind();
    std::string copy;
    std::size_t n = 0;
    while (reader.ReadString(copy)) {
        Check(n < expected.size() && copy == expected[n], how, copy);
        ++n;
    }
    Check(n == expected.size(), how, "ReadString gives fewer lines");
}

// The skipping read: ReadLineWith yields the next line that holds either word, and a plain
// ReadLine between two of them the line right after the last one yielded. `steps` chooses
// the read for each step (bit set: the skipping one), as the walk mixes them.
void CheckSkippingReads(TextLineReader& reader, const std::vector<std::string>& expected, std::string_view first,
                        std::string_view second, std::uint32_t steps, const char* how) {
    const auto holds = [](const std::string& line, std::string_view word) {
        return !word.empty() && line.find(word) != std::string::npos;
    };
    reader.Rewind();
    std::size_t next = 0;  // the index of the line a plain read would give
    std::string_view line;
    for (int step = 0;; ++step) {
        const bool skipping = ((steps >> (step % 32)) & 1u) != 0;
        if (skipping) {
            while (next < expected.size() && !holds(expected[next], first) && !holds(expected[next], second)) ++next;
        }
        const bool got = skipping ? reader.ReadLineWith(first, second, line) : reader.ReadLine(line);
        if (next >= expected.size()) {
            Check(!got, how, "a line after the last one that holds a word");
            break;
        }
        Check(got, how, "a line that holds a word was passed over");
        Check(line == expected[next], how, line);
        ++next;
    }
    Check(reader.ReadError().empty(), how, reader.ReadError());
}

// The words the skipping read is tried with: those the readers use, and one taken from the
// input itself so that it occurs.
void CheckAllSkippingReads(TextLineReader& reader, const std::vector<std::string>& expected, std::string_view bytes,
                           const char* how) {
    std::string own;
    for (const char c : bytes.substr(0, 3)) {
        if (c == '\n' || c == '\r') break;
        own.push_back(c);
    }
    const std::uint32_t steps = bytes.size() >= 5
                                    ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) |
                                          (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4])) << 8)
                                    : 0xffffffffu;
    CheckSkippingReads(reader, expected, "<", "fguuid:jgd", 0xffffffffu, how);
    CheckSkippingReads(reader, expected, "<alti>", {}, steps, how);
    CheckSkippingReads(reader, expected, own, "</gml:tupleList>", steps | 1u, how);
}

}  // namespace

int LineReaderOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile scratch("quorlin-fuzz-lines");
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // the first byte chooses the buffer (2 to 65 bytes) and the size of the stream's pieces
    // (1 to 4 bytes)
    std::size_t buffer = 2;
    std::size_t piece = 1;
    if (!bytes.empty()) {
        const unsigned char layout = static_cast<unsigned char>(bytes.front());
        bytes.remove_prefix(1);
        buffer = 2 + (layout & 0x3f);
        piece = 1 + (layout >> 6);
    }
    const std::string text(bytes);
    const std::vector<std::string> expected = SplitLines(text);

    TextLineReader file(buffer);
    const Status opened = file.Open(scratch.Write(text));
    Check(opened.ok(), "cannot open the scratch file", opened.reason());
    CheckReads(file, expected, text.size(), "file");
    CheckAllSkippingReads(file, expected, bytes, "file, skipping");

    PiecewiseSource pieces(text, piece);
    TextLineReader stream(buffer);
    const Status started = stream.OpenSource(pieces);
    Check(started.ok(), "cannot read a stream in memory", started.reason());
    CheckReads(stream, expected, text.size(), "stream");
    CheckAllSkippingReads(stream, expected, bytes, "stream, skipping");

    TextLineReader memory;
    memory.OpenText(text);
    CheckReads(memory, expected, text.size(), "memory");
    CheckAllSkippingReads(memory, expected, bytes, "memory, skipping");
    return 0;
}

}  // namespace quorlin::fuzz
