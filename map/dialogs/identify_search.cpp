/*
 * Narrows a layer's rectangle search to the features an identify actually hits. ForEach walks the
 * candidates that the layer's FindNext returns for the stored rectangle and passes each one
 * through Counts. Counts reads the shape record and tests it by its geometry class. AtPoint sets
 * up the point, tolerance, rectangle and mode that both of them read.
 */
#include "map/dialogs/identify_search.h"

#include <cmath>

#include "formats/shape/shape_geometry.h"
#include "formats/shape/shp_engine.h"
#include "map/layers/feature_layer.h"

IdentifySearch IdentifySearch::AtPoint(double x, double y, double tolerance) {
    IdentifySearch s;
    s.x = x;
    s.y = y;
    s.tolerance = tolerance;
    // For example, x 10, y 20 and tolerance 2 give the rectangle 8..12 by 18..22.
    s.rect = CDoubleRect(x - tolerance, y - tolerance, x + tolerance, y + tolerance);
    s.pointMode = true;
    return s;
}

bool IdentifySearch::Counts(CFeatureLayer& layer, int record) const {
    if (layer.GetKind() != LayerKind::Shape) return true;
    ShpHandle shp = layer.GetShapeFile();
    if (!shp) return true;
    // Records count from 1, and the shape is read at the index that IndexFromRecordNumber derives
    // from the record number.
    const ShapeRecord* shape = ShpReadShape(shp, IndexFromRecordNumber(record));
    // A record that cannot be read does not count, whereas a layer with no shapefile lets every
    // candidate count.
    if (!shape) return false;
    const int geometry = GetShapeTypeGeometryClass(ShpGetRecordShapeType(shp, shape));
    if (geometry < 0) return false;  // a null shape
    const DoublePoint at{x, y};
    if (pointMode) {
        // Class 1 takes the distance test and class 2 the containment test; any other class that
        // is not negative counts in point mode.
        if (geometry == 1) return DistanceToShape(at, shape) <= tolerance;
        if (geometry == 2) return PointInShape(at, shape) != 0;
        return true;
    }
    CDoubleRect bounds;
    if (!ShpGetShapeBounds(shape, &bounds)) return false;
    if (geometry == 0)
        return bounds.xmin >= rect.xmin && bounds.xmin <= rect.xmax && bounds.ymin >= rect.ymin &&
               bounds.ymin <= rect.ymax;
    // A box that lies fully inside the rectangle counts without measuring any distance.
    if (bounds.xmin >= rect.xmin && bounds.xmax <= rect.xmax && bounds.ymin >= rect.ymin &&
        bounds.ymax <= rect.ymax)
        return true;
    // The radius is measured from (x, y), not from the rectangle's centre; for the 8..12 by 18..22
    // rectangle, halfW and halfH are 2 and the radius is sqrt(8), about 2.83.
    const double halfW = (rect.xmax - rect.xmin) / 2, halfH = (rect.ymax - rect.ymin) / 2;
    return DistanceToShape(at, shape) <= std::sqrt(halfW * halfW + halfH * halfH);
}

int IdentifySearch::ForEach(CFeatureLayer& layer,
                            const std::function<void(int record)>& found) const {
    int counted = 0;
    // FindNext(0) starts the search and FindNext(record) continues after that record; a result of
    // 0 or less ends the loop.
    for (int record = layer.FindNext(0, &rect); record > 0;
         record = layer.FindNext(record, &rect)) {
        if (!Counts(layer, record)) continue;
        ++counted;
        // counted rises only just before a call, so the return value equals the number of calls to
        // found.
        found(record);
    }
    return counted;
}
