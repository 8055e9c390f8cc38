#!/usr/bin/env bash
# Writes the fixture set tests/data/crs/dialects/: for each EPSG code, the
# .prj text in the two common WKT1 dialects as PROJ's projinfo prints them
# (CODE.desktop.prj: -o WKT1_ESRI; CODE.registry.prj: -o WKT1_GDAL) and CODE.csv,
# points inside the system's area of use with what cs2cs makes of them: the
# longitude and latitude (degrees, Greenwich) on the system's own datum to
# the system's coordinates, with no datum shift. Run by hand; the tests read
# the committed files. Needs: proj-bin, sqlite3 (installed by tools/setup).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/tests/data/crs/dialects"
db=${PROJ_DB:-/usr/share/proj/proj.db}
mkdir -p "$out"
version="$(projinfo 2>&1 | head -1 || true)"

codes=(
  # geographic, degrees (three on another prime meridian)
  4326 4267 4269 4230 4277 4314 4283 4612 4258 4813 4820 5229
  # geographic, grads
  4807 4810 4816
  # transverse Mercator: UTM and national grids, metres and feet
  32611 32733 26711 25832 2193 27700 3006 2223 2236 5589 2136
  # Gauss-Krueger
  31466 31467 31468 28404 2398
  # Lambert conformal conic, two parallels and one (grads, Clarke's foot)
  2154 2229 31370 3034 27572 27561 24100 24200
  # Albers
  3338 5070 3577
  # New Zealand map grid, cylindrical equal-area, stereographic
  27200 6933 32661 32761 28992 2953 3844
  # methods the program does not compute: refused as unknown
  3857 3035 3031 3413 5514 2314 29371 3375
)

for code in "${codes[@]}"; do
  projinfo -q -o WKT1_ESRI --single-line "EPSG:$code" | tr -d '\n' >"$out/$code.desktop.prj"
  projinfo -q -o WKT1_GDAL "EPSG:$code" >"$out/$code.registry.prj"
  # Three points inside the area of use: its middle and two between the
  # middle and opposite corners.
  read -r w s e n < <(sqlite3 -separator ' ' "$db" "SELECT e.west_lon, e.south_lat, e.east_lon, e.north_lat
      FROM usage u JOIN extent e ON e.auth_name = u.extent_auth_name AND e.code = u.extent_code
      WHERE u.object_auth_name = 'EPSG' AND u.object_code = '$code'
      AND u.object_table_name IN ('projected_crs', 'geodetic_crs') LIMIT 1")
  if awk "BEGIN{exit !($e < $w)}"; then e=$(awk "BEGIN{print $e + 360}"); fi
  pts=$(awk -v w="$w" -v s="$s" -v e="$e" -v n="$n" 'BEGIN{
    mx = (w + e) / 2; my = (s + n) / 2
    for (i = 0; i < 3; i++) {
      f = (i == 0) ? 0 : 0.3; sx = (i == 2) ? -1 : 1
      x = mx + sx * f * (e - w); y = my + f * (n - s)
      if (x > 180) x -= 360
      printf "%.6f %.6f\n", x, y
    }}')
  op=$(projinfo -q -o PROJ --single-line "EPSG:$code" 2>/dev/null |
    sed -e 's/+type=crs//' -e 's/+towgs84=[^ ]*//' -e 's/+nadgrids=[^ ]*//' -e 's/+geoidgrids=[^ ]*//')
  src="+proj=longlat $(tr ' ' '\n' <<<"$op" | grep -E '^\+(datum|ellps|a|b|rf|R)=' | tr '\n' ' ')"
  {
    printf '# Made by tools/prj_dialects.sh (%s); do not edit.\n' "$version"
    printf '# EPSG:%s; cs2cs -d 9 %s+to %s\n' "$code" "$src" "$op"
    echo "lon,lat,x,y"
    while read -r lo la; do
      printf '%s,%s,' "$lo" "$la"
      echo "$lo $la" | cs2cs -d 9 $src +to $op | awk '{printf "%s,%s\n", $1, $2}'
    done <<<"$pts"
  } >"$out/$code.csv"
done
