#!/usr/bin/env bash
# Writes tests/data/crs/datum_reverse_exact.csv: for every seven-parameter
# row of data/System/znDatums.dbf, WGS 1984 positions and the exact inverse of
# the row's shift there (the position on the row's datum that PROJ's cct
# carries to them, found by iterating cct's forward shift to 1e-11 degrees).
# It also prints, row by row, how far the reverse by negated parameters (cct's
# forward shift with every parameter negated) lies from that inverse, in
# metres along the ground and in height, worst over the points. Run by hand;
# the tests read the committed file.
# Needs: proj-bin and shapelib (dbfdump), both installed by tools/setup.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
file="$here/tests/data/crs/datum_reverse_exact.csv"
proj_version=$(proj 2>&1 | head -1 || true)

# WGS 1984 positions: lon lat h.
points="-150 -75 0
-30 -75 1000
90 -30 0
-150 0 1000
-30 0 0
90 0 0
-150 30 0
-30 30 2000
90 60 0
-30 75 0"

# Seven-parameter rows: tranid a rf method dx dy dz rx ry rz ds datum
rows=$(dbfdump "$here/data/System/znDatums.dbf" | awk 'NR > 1 && ($(NF-7) == "Position_Vector" || $(NF-7) == "Coordinate_Frame") {
  print $(NF-12), $(NF-9), $(NF-8), $(NF-7), $(NF-6), $(NF-5), $(NF-4), $(NF-3), $(NF-2), $(NF-1), $NF, $(NF-11)}')

pipe() {  # a rf convention dx dy dz rx ry rz ds: the row's datum to WGS 1984, degrees
  echo "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +a=$1 +rf=$2" \
    "+step +proj=helmert +x=$4 +y=$5 +z=$6 +rx=$7 +ry=$8 +rz=$9 +s=${10} +convention=$3" \
    "+step +inv +proj=cart +ellps=WGS84 +step +proj=unitconvert +xy_in=rad +xy_out=deg"
}
back() {  # the same parameters carried from WGS 1984 to the row's datum, degrees
  echo "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +ellps=WGS84" \
    "+step +proj=helmert +x=$4 +y=$5 +z=$6 +rx=$7 +ry=$8 +rz=$9 +s=${10} +convention=$3" \
    "+step +inv +proj=cart +a=$1 +rf=$2 +step +proj=unitconvert +xy_in=rad +xy_out=deg"
}
neg() { awk -v v="$1" 'BEGIN { printf "%.10g", -v }'; }

{
  printf '# Reference values made by tools/datum_reverse_reference.sh; do not edit.\n'
  printf '# cct (%s): the exact inverse of each seven-parameter row of znDatums.dbf\n' "$proj_version"
  echo "tranid,lon84,lat84,h84,lon,lat,h"
} >"$file"
summary=""
while read -r id a rf method dx dy dz rx ry rz ds datum; do
  conv=position_vector; [ "$method" = Coordinate_Frame ] && conv=coordinate_frame
  p=$(pipe "$a" "$rf" $conv "$dx" "$dy" "$dz" "$rx" "$ry" "$rz" "$ds")
  # The reverse by negated parameters, then x <- x + (target - F(x)): each
  # step gains a factor of the rotation and scale (under 1e-3).
  q=$(back "$a" "$rf" $conv "$(neg "$dx")" "$(neg "$dy")" "$(neg "$dz")" "$(neg "$rx")" "$(neg "$ry")" "$(neg "$rz")" "$(neg "$ds")")
  r=$(echo "$points" | awk '{print $1, $2, $3, 0}' | cct -d 12 $q | awk '{print $1, $2, $3}')
  x=$r
  for _ in 1 2 3; do
    f=$(echo "$x" | awk '{print $1, $2, $3, 0}' | cct -d 12 $p)
    x=$(paste -d' ' <(echo "$x") <(echo "$f") <(echo "$points") |
      awk '{printf "%.12f %.12f %.6f\n", $1 + $8 - $4, $2 + $9 - $5, $3 + $10 - $6}')
  done
  paste -d' ' <(echo "$points") <(echo "$x") |
    awk -v id="$id" '{printf "%s,%s,%s,%s,%s,%s,%s\n", id, $1, $2, $3, $4, $5, $6}' >>"$file"
  worst=$(paste -d' ' <(echo "$x") <(echo "$r") | awk '
    { k = 111320; dx = ($1 - $4) * k * cos($2 * 3.141592653589793 / 180); dy = ($2 - $5) * k
      g = sqrt(dx * dx + dy * dy); v = $3 - $6; if (v < 0) v = -v
      if (g > G) G = g; if (v > V) V = v }
    END { printf "%.4f %.4f", G, V }')
  summary+="$id $datum $worst"$'\n'
done <<<"$rows"
echo "tranid datum ground_m height_m (the reverse by negation against the exact inverse)"
printf '%s' "$summary" | sort -k3,3g
