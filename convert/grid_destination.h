#pragma once
// A tile's cells in a grid, as a destination of Convert: the walk that writes a CSV's lines
// places them in the grid instead, and the commit hands the whole grid on (to a raster writer,
// say). Convert it with the choices of zone 0 and no skip: the grid stays in the tile's own
// coordinates, takes every cell, and needs no settings file.

#include <string>

#include "convert/conversion.h"
#include "convert/elevation_grid.h"

namespace quorlin {

class GridDestination : public TileDestination {
public:
    explicit GridDestination(float noData = kRasterNoData) : noData_(noData) {}

    // Sizes the grid for the tile; a tile too large for a grid fails here, before the walk.
    Status Open(const ConversionPlan& plan) final {
        if (Status s = ShapeGrid(plan, noData_, grid_); !s.ok()) return s;
        return Opened(grid_);
    }
    ElevationGrid* Grid() final { return &grid_; }
    // Hands the grid to Store, then lets its memory go.
    Status Commit() final {
        const Status stored = Store(grid_);
        grid_ = ElevationGrid{};
        return stored;
    }
    void Abandon() final {
        Dropped();
        grid_ = ElevationGrid{};
    }

protected:
    // The grid is shaped, every cell no-data, and the walk comes next: what is written while
    // it goes on (the rows GridRows hears of) starts here. A failure fails the conversion.
    virtual Status Opened(const ElevationGrid& grid) {
        (void)grid;
        return Status::Success();
    }
    // Where the filled grid goes; a failure fails the conversion.
    virtual Status Store(const ElevationGrid& grid) = 0;
    // Drops what Opened started, before the grid's memory goes; also after a failed Store.
    virtual void Dropped() {}

private:
    float noData_;
    ElevationGrid grid_;
};

}  // namespace quorlin
