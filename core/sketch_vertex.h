// One vertex of a sketch, a point list or the GPS position: X, Y, Z and M.
// Z is 0 and M the no-data measure when the source has none.
#pragma once

#include "core/no_data.h"

struct SketchVertex {
    double x = 0;
    double y = 0;
    double z = 0;
    double m = kNoDataMeasure;
};
