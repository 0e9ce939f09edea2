#pragma once
// The rules of a "gml:" tuple list, written once for the walk on one thread (WalkLines) and
// the walk on several (WalkGmlInParallel): which line opens the list, which closes it, which
// line is a data line and on which cell it lies, what a tuple's value text is, and what an
// end of the file inside the list means. Both walks feed their lines, one at a time, into a
// TupleList; the only lines they may pass over unseen are those that Awaited() says cannot
// change anything, and the only ones they may take in bulk are those of TakePlainLines().

#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/message_catalogue.h"
#include "common/status.h"
#include "convert/cell_line_writer.h"
#include "demxml/tag_scan.h"

namespace quorlin {

// The lines that open and close the list hold these markers; any other text may stand on
// them too.
inline constexpr std::string_view kTupleListOpening = "<gml:tupleList>";
inline constexpr std::string_view kTupleListClosing = "</gml:tupleList>";
// Markers start with this byte, which a tuple line does not hold: a line without it is no
// marker line, and a walk may look for it in a whole block of lines at once.
inline constexpr char kMarkupStart = '<';

// A tuple line's value text: what follows its first comma (the label, "地表面" and the like,
// stands before it). A tuple without a comma holds no value: it takes its place on the grid
// and writes nothing.
struct TupleValue {
    std::string_view text;
    bool present = false;
};

inline TupleValue ValueOfTuple(std::string_view line) {
    if (line.empty()) return {};
    const auto* comma = static_cast<const char*>(std::memchr(line.data(), ',', line.size()));
    if (comma == nullptr) return {};
    const char* const end = line.data() + line.size();
    return {std::string_view(comma + 1, static_cast<std::size_t>(end - comma - 1)), true};
}

// Whether the line holds markup, that is a kMarkupStart.
inline bool HoldsMarkup(std::string_view line) {
    return !line.empty() && std::memchr(line.data(), kMarkupStart, line.size()) != nullptr;
}

// Where a walk stands in the file: inside the list or not, and the cell of the next data
// line. Data lines are the lines inside the list up to the last cell of row highY; the lines
// after it are passed over.
class TupleList {
public:
    explicit TupleList(const WalkTables& tables)
        : cursor_{tables.plan.header.startX, tables.plan.header.startY},
          lowX_(tables.lowX),
          highX_(tables.highX),
          highY_(tables.highY) {}

    // Takes the next line of the file; `markup` tells whether it holds a kMarkupStart
    // (HoldsMarkup). True when it is a data line: its cell is then `cell`, and the cursor has
    // moved on to the next one. A line that closes the list is no data line, even when it
    // opens another list too; a line that opens the list from outside is none either, the
    // one after it is the first. Inside the list any other line is a data line, also one
    // with markup (even with an opening marker).
    bool Take(std::string_view line, bool markup, GridCursor& cell) {
        bool data = inList_;
        if (markup) {
            if (Contains(line, kTupleListClosing)) {
                inList_ = false;
                data = false;
            }
            if (Contains(line, kTupleListOpening)) inList_ = true;
        }
        if (!data || cursor_.row > highY_) return false;
        cell = cursor_;
        cursor_.Advance(lowX_, highX_);
        return true;
    }

    // The marker that the next line to matter holds, or empty when every line may matter.
    // Outside the list only a line that opens one can change anything: any other is no data
    // line, and if it closes a list the walk stays outside. Past the last row only a line
    // that closes the list can: no line is a data line any more, and one that opens a list
    // leaves the walk inside. So a walk may pass over the lines without the marker unseen.
    std::string_view Awaited() const {
        if (!inList_) return kTupleListOpening;
        if (cursor_.row > highY_) return kTupleListClosing;
        return {};
    }

    // Whether lines without markup are data lines from here on: inside the list and not past
    // the last row. When not, such lines change nothing.
    bool TakesPlainLines() const { return inList_ && cursor_.row <= highY_; }

    // Whether TakePlainLines may be used: the cursor lies within the column limits (a start
    // column outside them is left by the first data line).
    bool CanCountPlainLines() const { return cursor_.column >= lowX_ && cursor_.column <= highX_; }

    // Takes `lines` lines without markup at once, where TakesPlainLines() and
    // CanCountPlainLines(): the same as `lines` calls of Take, of which the first ones,
    // returned, are data lines from the cell cursor() stood on, and the rest none. Why it is
    // the same: Take on a line without markup leaves inList_ as it is and, while the row is
    // not past highY, gives a data line and moves the cursor on once. The cursor within the
    // column limits moves through the cells in base (highX - lowX + 1), column first, so k
    // moves are one division; and the data lines end after the last cell of row highY,
    // CellsLeft() from here, after which the row is past highY and Take gives none.
    std::uint64_t TakePlainLines(std::uint64_t lines) {
        const std::uint64_t cells = CellsLeft();
        const std::uint64_t data = lines < cells ? lines : cells;
        const auto width = static_cast<std::uint64_t>(highX_ - lowX_) + 1;
        const std::uint64_t total = static_cast<std::uint64_t>(cursor_.column - lowX_) + data;
        cursor_.row += static_cast<std::int64_t>(total / width);
        cursor_.column = lowX_ + static_cast<std::int64_t>(total % width);
        return data;
    }

    // The cell of the next data line.
    const GridCursor& cursor() const { return cursor_; }

    // How the walk ends once the file has: inside the list the scan order and the start point
    // (which stand after it) were never seen, so its cells cannot be placed.
    Status AtEnd() const {
        if (inList_) return Status::Failure(Tr("the file is damaged: it ends inside the tuple list"));
        return Status::Success();
    }

private:
    // Cells from the cursor (within the column limits, on a row up to highY) to the end of
    // row highY; saturates where that passes 64 bits.
    std::uint64_t CellsLeft() const {
        const auto width = static_cast<std::uint64_t>(highX_ - lowX_) + 1;
        const auto rows = static_cast<std::uint64_t>(highY_ - cursor_.row);
        const std::uint64_t inRow = width - static_cast<std::uint64_t>(cursor_.column - lowX_);
        if (rows > (UINT64_MAX - inRow) / width) return UINT64_MAX;
        return rows * width + inRow;
    }

    GridCursor cursor_;
    std::int64_t lowX_;
    std::int64_t highX_;
    std::int64_t highY_;
    bool inList_ = false;
};

}  // namespace quorlin
