// Shapefiles of points on a square lattice, and a progress window that lets
// every pack and rebuild run to its end: for tests of taps, of the points
// held for them and of index rebuilds.
#pragma once

#include <gtest/gtest.h>

#include "formats/dbf/dbf_engine.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_pack.h"
#include "formats/shape/shp_engine.h"

// A shapefile of side x side points `spacing` apart, record i at
// (spacing * (i % side), spacing * (i / side)), with an ID column. Call under
// ASSERT_NO_FATAL_FAILURE.
inline void WritePointLattice(const WChar* path, int side, double spacing) {
    ShpHandle h = ShpCreate(path, kShapePoint, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DbfAddField(ShpGetTable(h), "ID", 'N', 6, 0), 0);
    for (int i = 0; i < side * side; ++i)
        ASSERT_EQ(ShpAppendPointXY(h, spacing * (i % side), spacing * (i / side)), i);
    ASSERT_EQ(ShpClose(h), 1);
}

// Answers yes, shows nothing, is never cancelled.
class QuietPackUi : public IPackUi {
public:
    int MessageBox(const WString&, UINT) override { return kEAnswerYes; }
    void BeginProgress(const WString&, int, int, const WString&) override {}
    bool StepProgress() override { return true; }
    void EndProgress() override {}
    void Beep(UINT) override {}
};
