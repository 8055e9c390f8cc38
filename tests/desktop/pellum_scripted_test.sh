#!/usr/bin/env bash
# pellum-standin run by a script: a button pressed replays its answers and
# logs every prompt; an answers file that runs out ends the run with status 3
# at once, the waiting prompt in the log; --codepage sets the page of the
# wizard's summary.
#   pellum_scripted_test.sh PELLUM_STANDIN ZNTOOLS8_REGISTER SAMPLE_DMAP
set -euo pipefail
host=$1 register=$2 sample=$3
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
export PELLUM_ADDINS=$dir/addins.ini QT_QPA_PLATFORM=offscreen
"$register" >/dev/null
cat > "$dir/groups.dmap" <<'DMAP'
<desktopmap version="1"><map name="m"><layer kind="group" name="G">
  <layer kind="raster" name="Inside" file="inside.jpg"/></layer></map></desktopmap>
DMAP
printf 'message "Zarnip Map Wizard" OK\n' > "$dir/answers"
"$host" "$dir/groups.dmap" --answers "$dir/answers" --log "$dir/log" --press "Zarnip Map Wizard"
grep -q '^text: Please add layers into Pellum$' "$dir/log" || { echo "prompt not logged:"; cat "$dir/log"; exit 1; }
grep -q '^answer: OK$' "$dir/log" || { echo "answer not logged"; cat "$dir/log"; exit 1; }

: > "$dir/empty"
start=$(date +%s%N)
set +e
timeout 10 "$host" "$dir/groups.dmap" --answers "$dir/empty" --log "$dir/log2" --press "Zarnip Map Wizard"
status=$?
set -e
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$status" -eq 3 ] || { echo "status $status, not 3"; exit 1; }
grep -q '^\[message\] Zarnip Map Wizard$' "$dir/log2" || { echo "waiting prompt not logged"; cat "$dir/log2"; exit 1; }
grep -q '^\[unanswered\]' "$dir/log2" || { echo "no unanswered line"; exit 1; }

# The wizard's summary names the folder as typed: in UTF-8, or in the code
# page the host was started with.
for cp in "" 1252; do
  out="$dir/Sortie é$cp"
  mkdir -p "$out"
  printf 'dialog "Zarnip Map Wizard" press="Next >" press="Next >" type="txtFolderName=%s" press="&Finish" press="&OK"\n' "$out" > "$dir/answers"
  "$host" "$sample" --answers "$dir/answers" --log "$dir/log3" --press "Zarnip Map Wizard" ${cp:+--codepage $cp}
  if [ -z "$cp" ]; then want=$(printf '\xc3\xa9'); else want=$(printf '\xe9'); fi
  LC_ALL=C grep -q "^Output Folder:  *$dir/Sortie $want$cp"$'\r'"\$" "$out/Summary.txt" ||
    { echo "summary not in code page '$cp':"; od -c "$out/Summary.txt" | head; exit 1; }
done
for bad in 99999 abc ""; do
  set +e
  "$host" "$sample" --codepage "$bad" --screenshot "$dir/x.png" 2>"$dir/err"
  status=$?
  set -e
  [ "$status" -eq 2 ] || { echo "--codepage '$bad': status $status, not 2"; exit 1; }
done

echo "scripted runs as expected (ran out after ${elapsed} ms)"
