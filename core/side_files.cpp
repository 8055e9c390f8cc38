/*
 * Derives the names of files kept beside a data file by swapping or adding an extension, and reads
 * the six-line world file that places an image on the map. Every name goes through SideFilePath,
 * which finds the extension with one shared test, so all side files agree on where the base name
 * ends.
 */
#include "core/side_files.h"

#include <cmath>

#include "core/text_helpers.h"

namespace {

// The position of the extension's dot, npos when the name has none.
size_t ExtensionDot(WStringView path) {
    // A dot before the last separator belongs to a folder name: "maps.v1\tile" has no extension.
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

bool HasExtension(WStringView path) {
    return ExtensionDot(path) != WStringView::npos;
}

WString GetWorldFilePath(WStringView imagePath) {
    const size_t dot = ExtensionDot(imagePath);
    const WStringView ext = dot == WStringView::npos ? WStringView() : imagePath.substr(dot + 1);
    // Three letters keep the first and last and add "w", so "tif" gives "tfw"; "jpeg" gives
    // "jpegw", and a name without an extension gets ".w".
    if (ext.size() == 3) return SideFilePath(imagePath, WString{ext[0], ext[2], u'w'});
    return SideFilePath(imagePath, WString(ext) + u"w");
}

WString GetProjectionFilePath(WStringView dataPath) {
    return SideFilePath(dataPath, u"prj");
}

WString GetCodePageFilePath(WStringView tablePath) {
    return SideFilePath(tablePath, u"cpg");
}

bool ParseWorldFile(std::string_view text, WorldFile& out) {
    double v[6];
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        // After a last line without a line end, pos lies past the text, so a file of fewer than
        // six lines fails here.
        if (pos > text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const WString line = text::Trim(WidenText(text.substr(pos, end - pos)));
        pos = end + 1;
        if (line.empty()) return false;
        if (!ParseDocumentNumber(line, v[i]) || !std::isfinite(v[i])) return false;
    }
    // A zero pixel size would divide every transform by zero.
    if (v[0] == 0 || v[3] == 0) return false;
    out.pixelWidth = v[0];
    out.pixelHeight = -v[3];
    out.leftX = v[4];
    out.topY = v[5];
    return true;
}
