// A shapefile set damaged on purpose: the damage is done to copies of the
// sound files' bytes, and the three files are written through the caller's
// own writer, so each test keeps its device and folder.
#pragma once

#include <functional>
#include <string>

using SetDamage = std::function<void(std::string& shp, std::string& shx, std::string& dbf)>;

struct SetBytes {
    std::string shp, shx, dbf;
};

// Writes stem.shp, .shx and .dbf damaged; gives back the bytes written, which
// a refused write must leave as they are.
template <class Put>
SetBytes PutDamagedSet(Put&& put, const std::string& stem, SetBytes set, const SetDamage& damage) {
    damage(set.shp, set.shx, set.dbf);
    put(stem + ".shp", set.shp);
    put(stem + ".shx", set.shx);
    put(stem + ".dbf", set.dbf);
    return set;
}
