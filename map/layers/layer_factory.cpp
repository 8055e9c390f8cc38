/*
 * Builds the layer object for a dataset path. The kind that GetLayerFileType reports picks either
 * a constructor registered with SetLayerClass or the built-in class for that kind. The
 * registrations sit in one process-wide table: the setters edit it and CreateLayer reads it.
 */
#include "map/layers/layer_factory.h"

#include <map>

#include "map/layers/bitmap_layer.h"
#include "map/layers/internet_layer.h"
#include "map/layers/jpeg_layer.h"
#include "map/layers/rpf_layer.h"
#include "map/layers/shape_layer.h"
#include "map/layers/sid_layer.h"

namespace {

// A function-local static, so the table exists on first use from any caller. An entry stays until
// it is replaced, erased or cleared.
std::map<LayerKind, LayerConstructor>& Replacements() {
    static std::map<LayerKind, LayerConstructor> table;
    return table;
}

// Returns null for kinds without a built-in class, so an extension path makes no layer unless a
// constructor is registered for that kind.
std::unique_ptr<CLayer> MakeBuiltIn(LayerKind kind) {
    switch (kind) {
        case LayerKind::Shape:
            return std::make_unique<CShapeLayer>();
        case LayerKind::Bitmap:
            return std::make_unique<CBitmapLayer>();
        case LayerKind::Jpeg:
            return std::make_unique<CJpegLayer>();
        case LayerKind::Rpf:
            return std::make_unique<CRpfLayer>();
        case LayerKind::Sid:
            return std::make_unique<CSidLayer>();
        case LayerKind::Internet:
            return std::make_unique<CInternetImageLayer>();
        // System layers belong to every layer list and are never made for
        // a path; extension layers come from the extension that accepts
        // the path.
        case LayerKind::System:
        case LayerKind::Extension:
        case LayerKind::None:
            break;
    }
    return nullptr;
}

}  // namespace

void SetLayerClass(LayerKind kind, LayerConstructor constructor) {
    Replacements()[kind] = std::move(constructor);
}

void UseBuiltInLayerClass(LayerKind kind) {
    Replacements().erase(kind);
}

void ResetLayerClassesForTests() {
    Replacements().clear();
}

std::unique_ptr<CLayer> CLayer::CreateLayer(WString& path) {
    const LayerExtensionInfo* ext = nullptr;
    const LayerKind kind = GetLayerFileType(path, &ext);
    if (kind == LayerKind::None || kind == LayerKind::System) return nullptr;
    auto it = Replacements().find(kind);
    // A registered kind never falls back to the built-in class, even when its constructor is
    // empty. The constructor receives the extension info that GetLayerFileType passed back, null
    // for non-extension kinds.
    if (it != Replacements().end()) return it->second ? it->second(ext) : nullptr;
    return MakeBuiltIn(kind);
}
