/*
 * Opens a bitmap layer from an image file and its world file, handing the decoded bitmap to the
 * layer's cache as a fully loaded image.
 */
#include "map/layers/bitmap_layer.h"

#include "formats/raster/image_loading.h"

CBitmapLayer::CBitmapLayer() {
    SetKind(LayerKind::Bitmap);
}

bool CBitmapLayer::OpenDataset(const WString& path) {
    if (!ReadWorldFile(path)) return false;
    gdi::OwnedBitmap bitmap(LoadDibDevicePath(path));
    if (!bitmap) return false;
    BITMAP bm{};
    // An unreadable bitmap or one with no pixels fails.
    if (!GetObject(bitmap.get(), sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return false;
    Cache().Adopt(std::move(bitmap));
    Cache().MarkFullyLoaded();
    Cache().SetImageSize(bm.bmWidth, bm.bmHeight);
    ComputeExtent();
    return true;
}
