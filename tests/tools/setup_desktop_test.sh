#!/usr/bin/env bash
# tools/run-desktop after tools/run: a build folder configured for the program
# alone is configured again in full by the desktop command's set-up step, so
# that the host stand-in and the add-in can be built there.
#   setup_desktop_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZN_BUILD_DIR="$work/build"

# What tools/run leaves: the program alone.
"$src/tools/setup" --program --configure-only
grep -qx 'ZN_PROGRAM_ONLY:BOOL=ON' "$ZN_BUILD_DIR/CMakeCache.txt"
if ninja -C "$ZN_BUILD_DIR" -t query pellum-standin >/dev/null 2>&1; then
  echo "a program-only folder has the desktop targets" >&2
  exit 1
fi

# The desktop command's set-up step (tools/run-desktop runs it, then builds).
"$src/tools/setup" --desktop --configure-only
grep -qx 'ZN_PROGRAM_ONLY:BOOL=OFF' "$ZN_BUILD_DIR/CMakeCache.txt"
for target in pellum-standin znTools8 zntools8-register zarnip; do
  ninja -C "$ZN_BUILD_DIR" -t query "$target" >/dev/null
done
# tools/run-desktop calls that step.
grep -q 'tools/setup" --desktop$' "$src/tools/run-desktop"
