// The rules of the tuple list that both walks share: the value text, the marker lines, and the
// bulk taking of plain lines, which must be the same as taking them one by one.

#include "convert/tuple_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace quorlin {
namespace {

ConversionPlan Plan(std::int32_t lowX, std::int32_t highX, std::int32_t highY, std::int32_t startX,
                    std::int32_t startY) {
    ConversionPlan plan;
    plan.header.lowX = lowX;
    plan.header.highX = highX;
    plan.header.lowY = 0;
    plan.header.highY = highY;
    plan.header.startX = startX;
    plan.header.startY = startY;
    return plan;
}

TEST(TupleList, ValueIsWhatFollowsTheFirstComma) {
    EXPECT_EQ(ValueOfTuple("地表面,145.30").text, "145.30");
    EXPECT_TRUE(ValueOfTuple("地表面,145.30").present);
    EXPECT_EQ(ValueOfTuple("a,b,c").text, "b,c");
    EXPECT_TRUE(ValueOfTuple("地表面,").present);
    EXPECT_EQ(ValueOfTuple("地表面,").text, "");
    EXPECT_FALSE(ValueOfTuple("地表面").present);
    EXPECT_FALSE(ValueOfTuple("").present);
    EXPECT_TRUE(HoldsMarkup("<b>地表面</b>,1.00"));
    EXPECT_TRUE(HoldsMarkup("地表面,1.00<"));
    EXPECT_FALSE(HoldsMarkup("地表面,1.00"));
    EXPECT_FALSE(HoldsMarkup(""));
}

TEST(TupleList, MarkerLines) {
    const ConversionPlan plan = Plan(0, 2, 1, 0, 0);
    const WalkTables tables(plan, 0);
    TupleList list(tables);
    GridCursor cell;
    auto take = [&](std::string_view line) { return list.Take(line, HoldsMarkup(line), cell); };
    EXPECT_EQ(list.Awaited(), kTupleListOpening);
    EXPECT_FALSE(take("地表面,1.00"));       // outside the list
    EXPECT_FALSE(take("</gml:tupleList>"));  // stays outside
    EXPECT_FALSE(take("<gml:tupleList>"));   // opens: no data line itself
    EXPECT_TRUE(list.Awaited().empty());
    EXPECT_TRUE(take("地表面,1.00"));
    EXPECT_EQ(cell.column, 0);
    EXPECT_TRUE(take("<gml:tupleList>地表面,2.00"));  // inside, an opening marker is data
    EXPECT_EQ(cell.column, 1);
    EXPECT_FALSE(take("</gml:tupleList><gml:tupleList>"));  // closes and opens again
    EXPECT_TRUE(take("<b>地表面</b>"));                     // markup, no comma: a data line all the same
    EXPECT_EQ(cell.column, 2);
    EXPECT_FALSE(take("</gml:tupleList>"));
    EXPECT_TRUE(list.AtEnd().ok());
    EXPECT_FALSE(take("<gml:tupleList>"));
    // 2 x 3 cells: three taken, three left, then the rows past highY hold none
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(take("地表面,1.00"));
    EXPECT_EQ(list.Awaited(), kTupleListClosing);
    EXPECT_FALSE(take("地表面,1.00"));
    EXPECT_EQ(list.AtEnd().reason(), "the file is damaged: it ends inside the tuple list");
}

// TakePlainLines(k) against k calls of Take on a line without markup: the same data lines
// from the same cell, and the same cursor afterwards.
TEST(TupleList, PlainLinesInBulkAreTakenLikeOneByOne) {
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        const auto lowX = static_cast<std::int32_t>(random() % 7) - 3;
        const auto highX = lowX + static_cast<std::int32_t>(random() % 6);
        const auto highY = static_cast<std::int32_t>(random() % 5);
        const auto startX = lowX + static_cast<std::int32_t>(random() % static_cast<unsigned>(highX - lowX + 1));
        const auto startY = static_cast<std::int32_t>(random() % 6) - 1;
        const ConversionPlan plan = Plan(lowX, highX, highY, startX, startY);
        const WalkTables tables(plan, 0);
        TupleList bulk(tables);
        TupleList single(tables);
        GridCursor cell;
        ASSERT_FALSE(bulk.Take(kTupleListOpening, true, cell));
        ASSERT_FALSE(single.Take(kTupleListOpening, true, cell));
        while (bulk.TakesPlainLines()) {
            ASSERT_TRUE(bulk.CanCountPlainLines());
            const std::uint64_t lines = 1 + random() % 40;
            const GridCursor first = bulk.cursor();
            const std::uint64_t data = bulk.TakePlainLines(lines);
            GridCursor expected = first;
            std::uint64_t singleData = 0;
            for (std::uint64_t i = 0; i < lines; ++i) {
                if (single.Take("地表面,1.00", false, cell)) {
                    ASSERT_EQ(singleData, i);  // the data lines come first
                    ASSERT_EQ(cell.column, expected.column);
                    ASSERT_EQ(cell.row, expected.row);
                    expected.Advance(lowX, highX);
                    ++singleData;
                }
            }
            ASSERT_EQ(data, singleData);
            ASSERT_EQ(bulk.cursor().column, single.cursor().column);
            ASSERT_EQ(bulk.cursor().row, single.cursor().row);
            ASSERT_EQ(bulk.TakesPlainLines(), single.TakesPlainLines());
        }
    }
}

TEST(TupleList, CellsLeftSaturateOnTheWidestGrid) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const ConversionPlan plan = Plan(kMin, kMax, kMax, kMin, kMin);
    const WalkTables tables(plan, 0);
    TupleList list(tables);
    GridCursor cell;
    ASSERT_FALSE(list.Take(kTupleListOpening, true, cell));
    EXPECT_EQ(list.TakePlainLines(UINT64_MAX - 1), UINT64_MAX - 1);
    // the division of the line-by-line advance: 2^32 cells a row
    EXPECT_EQ(list.cursor().row, std::int64_t{kMin} + static_cast<std::int64_t>((UINT64_MAX - 1) >> 32));
}

}  // namespace
}  // namespace quorlin
