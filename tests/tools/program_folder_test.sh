#!/usr/bin/env bash
# The program folder across builds: a program built with the same copy step
# as the real one; then the program's way of changing a sample (a record
# rewritten in place, the map saved to a new file renamed over the old),
# a new file of its own, and an updated bundled file; a relink keeps the
# first three and brings the fourth; a deleted sample comes back with the
# next build. A layer's files go together: the user's edited .dbf keeps the
# .shp, .shx and index files of its own version, even a deleted one, while
# the bundle holds newer ones, until the edit is deleted too; an index the
# user built there for a bundled layer counts as such an edit. What a build
# stopped half-way left (its ".zn-new" files) goes with the next build.
#   program_folder_test.sh <source root>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/data/sub" "$work/src"
printf 'NAME\nbundled\n' >"$work/data/Points.dbf"
printf '<map/>\n' >"$work/data/Sample.znm"
printf 'v1\n' >"$work/data/sub/Notes.txt"
printf 'one\n' >"$work/data/Lines.shp"
for ext in shp shx dbf prj sbn; do printf 'parcels v1 %s\n' $ext >"$work/data/Parcels.$ext"; done
printf 'parcels v1 cpg\n' >"$work/data/PARCELS.CPG"
printf 'other v1\n' >"$work/data/ParcelsOld.shp"
for ext in shp shx dbf; do printf 'roads v1 %s\n' $ext >"$work/data/Roads.$ext"; done
printf 'int main(void) { return 0; }\n' >"$work/src/prog.c"

build() {
  cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build"; }
}
cmake -S "$root/tests/tools/program_folder_fixture" -B "$work/build" -G Ninja \
  -DZN_CMAKE_DIR="$root/cmake" -DDATA_DIR="$work/data" -DSOURCE_FILE="$work/src/prog.c" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
build
folder="$work/build/Samples"
for f in Points.dbf Sample.znm sub/Notes.txt Lines.shp Parcels.shp Parcels.dbf PARCELS.CPG; do
  cmp -s "$work/data/$f" "$folder/$f" || fail "first build did not copy $f"
done

# What the program does there.
printf 'NAME\nHydrant 9\n' >"$folder/Points.dbf"
printf '<map><BOOKMARK/></map>\n' >"$folder/Sample.znm.tmp" && mv "$folder/Sample.znm.tmp" "$folder/Sample.znm"
printf 'captured\n' >"$folder/New.shp"
# A new bundled version of a file the user did not touch.
printf 'v2\n' >"$work/data/sub/Notes.txt"
# A parcel edited in place (its row rewritten, its stale index deleted)
# while the bundle brings a new version of the whole layer.
printf 'parcels v1 dbf, Lot 7 sold\n' >"$folder/Parcels.dbf"
rm "$folder/Parcels.sbn"
for ext in shp shx dbf prj sbn; do printf 'parcels v2 %s\n' $ext >"$work/data/Parcels.$ext"; done
printf 'parcels v2 cpg\n' >"$work/data/PARCELS.CPG"
printf 'other v2\n' >"$work/data/ParcelsOld.shp"
# An index built for the bundled roads, and the bundle's newer roads.
printf 'index of roads v1\n' >"$folder/Roads.sbn"
printf 'index of roads v1\n' >"$folder/roads.SBX"
for ext in shp shx dbf; do printf 'roads v2 %s\n' $ext >"$work/data/Roads.$ext"; done
# Files of a copy that a stopped build left half-written.
head -c 2000000 /dev/zero >"$folder/Lines.shp.zn-new"
printf 'half' >"$folder/sub/Notes.txt.zn-new"
printf 'half' >"$folder/.zn-built.zn-new"

# Relink.
sleep 1
printf 'int main(void) { return 1; }\n' >"$work/src/prog.c"
build
grep -q 'Hydrant 9' "$folder/Points.dbf" || fail "the changed record was overwritten"
grep -q 'BOOKMARK' "$folder/Sample.znm" || fail "the saved map was overwritten"
grep -q captured "$folder/New.shp" || fail "the program's own file went"
grep -q v2 "$folder/sub/Notes.txt" || fail "an untouched file was not updated"
cmp -s "$work/data/Lines.shp" "$folder/Lines.shp" || fail "an untouched file changed"
grep -q 'Lot 7 sold' "$folder/Parcels.dbf" || fail "the edited table of a layer was overwritten"
for f in Parcels.shp Parcels.shx Parcels.prj PARCELS.CPG; do
  grep -q 'parcels v1' "$folder/$f" || fail "$f was updated beside the user's Parcels.dbf"
done
[ ! -e "$folder/Parcels.sbn" ] || fail "a bundled index came back beside the user's Parcels.dbf"
grep -q 'other v2' "$folder/ParcelsOld.shp" || fail "another dataset was held back with Parcels"
for f in Roads.shp Roads.shx Roads.dbf; do
  grep -q 'roads v1' "$folder/$f" || fail "$f was updated beside the index built for the old one"
done
grep -q 'roads v1' "$folder/Roads.sbn" || fail "the index built there went"
grep -q 'kept as changed there: .*Roads.sbn' "$work/build.log" || fail "the build did not name the index"
left=$(find "$folder" -name '*.zn-new')
[ -z "$left" ] || fail "files of a stopped build are still there: $left"
grep -q 'kept as changed there: .*Parcels.dbf' "$work/build.log" || fail "the build did not name the changed file"
grep -q 'kept with the changed files of their dataset: .*Parcels.shp' "$work/build.log" ||
  fail "the build did not name the files kept with it"

# The edit given up: the whole layer comes in its new version.
rm "$folder/Parcels.dbf" "$folder/Roads.sbn" "$folder/roads.SBX"
build
for f in Roads.shp Roads.shx Roads.dbf; do
  cmp -s "$work/data/$f" "$folder/$f" || fail "$f is not the bundled one after the index was deleted"
done
for f in Parcels.shp Parcels.shx Parcels.dbf Parcels.prj Parcels.sbn PARCELS.CPG; do
  cmp -s "$work/data/$f" "$folder/$f" || fail "$f is not the bundled one after the edit was deleted"
done

# The bundled sample back: delete it and build again (nothing else changed).
rm "$folder/Points.dbf"
build
cmp -s "$work/data/Points.dbf" "$folder/Points.dbf" || fail "a deleted sample did not come back"
grep -q 'BOOKMARK' "$folder/Sample.znm" || fail "the saved map was overwritten on the third build"
echo "program folder kept the user's files across builds"
