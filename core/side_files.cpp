#include "core/side_files.h"

namespace {

// The position of the extension's dot, npos when the name has none.
size_t ExtensionDot(WStringView path) {
    const size_t separator = path.find_last_of(u"\\/");
    const size_t dot = path.rfind(u'.');
    if (dot == WStringView::npos || (separator != WStringView::npos && dot < separator))
        return WStringView::npos;
    return dot;
}

}  // namespace

WString SideFilePath(WStringView path, WStringView extension) {
    const size_t dot = ExtensionDot(path);
    WString out(path.substr(0, dot));
    out += u'.';
    out += extension;
    return out;
}

WString GetWorldFilePath(WStringView imagePath) {
    const size_t dot = ExtensionDot(imagePath);
    const WStringView ext = dot == WStringView::npos ? WStringView() : imagePath.substr(dot + 1);
    if (ext.size() == 3) return SideFilePath(imagePath, WString{ext[0], ext[2], u'w'});
    return SideFilePath(imagePath, WString(ext) + u"w");
}

WString GetProjectionFilePath(WStringView dataPath) { return SideFilePath(dataPath, u"prj"); }

WString GetCodePageFilePath(WStringView tablePath) { return SideFilePath(tablePath, u"cpg"); }
