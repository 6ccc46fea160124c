#!/bin/sh
# Screenshots of the scan window under Xvfb with a window manager: idle,
# during a held scan, after it and after a double click on an entry.
#   scripts/scan-window-shots.sh [BUILD_DIR] [OUTPUT_FOLDER]
set -eu
build=${1:-build/default}
out=${2:-shots}
mkdir -p "$out"
cmake --build "$build" --target scan_window_shots
xvfb-run -a -s "-screen 0 1024x768x24" sh -c "jwm >/dev/null 2>&1 & sleep 1; '$build/tests/scan_window_shots' '$out'"
