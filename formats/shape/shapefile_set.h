// The files one shapefile's name stands for: the one list for the program
// and the desktop tools. Whatever creates, deletes, replaces, packs or
// exports a shapefile takes its files from here, so that no file of an old
// set stays behind for the next shapefile of that name to take as its own
// (an index of other shapes, another projection, another code page).
// Extensions are given without their dot.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/text/text.h"

// The shapes, their record index and the table: what a pack or an export
// writes anew.
inline constexpr std::array<const WChar*, 3> kShapefileDataFiles = {u"shp", u"shx", u"dbf"};
// The indexes made from the shapes and the rows (the spatial bins and the
// attribute index): they describe records that a new or packed file no
// longer has.
inline constexpr std::array<const WChar*, 4> kShapefileIndexFiles = {u"sbn", u"sbx", u"ain",
                                                                     u"aih"};
// Every file of the set: the above, the projection and the code page.
inline constexpr std::array<const WChar*, 9> kShapefileFiles = {
    u"shp", u"shx", u"dbf", u"sbn", u"sbx", u"ain", u"aih", u"prj", u"cpg"};

// One of the lists above as host file-name suffixes: a dot and the UTF-8
// extension, in the list's order.
template <size_t N>
std::vector<std::string> DottedExtensions(const std::array<const WChar*, N>& extensions) {
    std::vector<std::string> out;
    for (const WChar* ext : extensions) out.push_back("." + text::ToUtf8(ext));
    return out;
}
