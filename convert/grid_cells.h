#pragma once
// The values of a walk placed in a grid of floats (convert/elevation_grid.h), each as its CSV
// line prints it: what the walk on one thread and each helper of the walk on several do with
// a value instead of writing its line. A file lists each cell at most once (the cursor only
// moves on), so placers on different threads never write the same cell.

#include <cstdint>
#include <string_view>

#include "common/number_text.h"
#include "common/status.h"
#include "convert/cell_line_writer.h"
#include "convert/elevation_grid.h"

namespace quorlin {

class GridCells {
public:
    GridCells(const WalkTables& tables, ElevationGrid& grid) : tables_(tables), grid_(grid) {
        const GridHeader& header = tables.plan.header;
        lowY_ = header.lowY;
        highY_ = header.highY;
        // a filled cell holds what its CSV line prints, as any other cell does
        if (tables.fillsNoData) fillMetres_ = ParseLeadingDouble(std::string_view(tables.fillText, tables.fillLength));
    }
    bool Take(const GridCursor& cursor, std::string_view value, bool hasValue) {
        if (cursor.column < tables_.lowX || cursor.column > tables_.highX || cursor.row < lowY_ ||
            cursor.row > highY_) {
            return true;
        }
        CellValue cell;
        double metres = 0.0;
        if (!hasValue || !ReadCellValue(value, cell)) {
            if (!tables_.fillsNoData) return true;
            metres = fillMetres_;
        } else if (cell.plain) {
            // the quotient of the hundredths is the nearest double to the text, as its reading is
            metres = static_cast<double>(cell.hundredths) / 100.0;
        } else {
            char text[MaxFixedLength(2)];
            metres = ParseLeadingDouble(
                std::string_view(text, static_cast<std::size_t>(WriteFixed(text, cell.elevation, 2) - text)));
        }
        float& slot =
            grid_.values[static_cast<std::size_t>(RowOf(cursor.row) * grid_.columns + ColumnOf(cursor.column))];
        if (slot == grid_.noData) ++placed_;
        slot = static_cast<float>(metres);
        return true;
    }
    // The grid row of a file's row, and the grid column of its column: listed from the east or
    // the south, the file's first index is the raster's last.
    std::int64_t RowOf(std::int64_t row) const { return tables_.plan.latitudeStep < 0 ? row - lowY_ : highY_ - row; }
    std::int64_t ColumnOf(std::int64_t column) const {
        return tables_.plan.longitudeStep < 0 ? tables_.highX - column : column - tables_.lowX;
    }
    // The cells given a value so far.
    std::uint64_t Placed() const { return placed_; }
    Status Failure() const { return Status::Success(); }
    // Adds the cells placed to the grid's count.
    Status Finish(std::uint64_t& cellsWritten) {
        grid_.cellsWithValue += placed_;
        placed_ = 0;
        cellsWritten = grid_.cellsWithValue;
        return Status::Success();
    }

private:
    const WalkTables& tables_;
    ElevationGrid& grid_;
    double fillMetres_ = 0.0;
    std::int64_t lowY_ = 0;
    std::int64_t highY_ = 0;
    std::uint64_t placed_ = 0;
};

}  // namespace quorlin
