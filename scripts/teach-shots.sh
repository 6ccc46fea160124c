#!/usr/bin/env bash
# Screenshots of the teach dialogue with a filled form, and again after the
# pair was taught, with the new category in its element tree: the real
# program on a private X server with a window manager, on a copy of the
# build's home folder.
#
#   scripts/teach-shots.sh [OUTPUT_DIR]     (default build/default/shots)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/xsession.sh
xsession_prepare teach-shots "$PWD/build/default/shots" "${1:-}"

cp -a "$build_home" "$work/home"
rm -f "$work/home/config.ini" "$work/home/agt.ini"
printf '[parameter]\nhalname=Lele\nusername=Owner\n' > "$work/home/config.ini"

xsession_start
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb LANG=zh_CN.UTF-8
xsession_spawn "$work/zuzu.log" sh -c 'cd "$1" && exec ./zuzu' sh "$work/home"

main="$(wait_window '乐乐雀系列')"
sleep 2
xdotool mousemove --window "$main" 366 177 click 1 # the teach button
teach="$(wait_window '对话学习')"
xdotool windowmove "$teach" 430 30
sleep 1
# The question box has the focus; the boxes follow in tab order.
xdotool windowactivate --sync "$teach" 2>/dev/null || true
LC_ALL=C.UTF-8 xdotool type --delay 30 "你会飞吗？"
xdotool key Tab
LC_ALL=C.UTF-8 xdotool type --delay 30 "当然会"
xdotool key Tab Tab Tab
LC_ALL=C.UTF-8 xdotool type --delay 30 "飞得可高了，还能飞 & 唱"
xdotool key Tab Tab
LC_ALL=C.UTF-8 xdotool type --delay 30 "https://www.zuzu-pet.example/fly"
sleep 1
shot teach-filled
xdotool key alt+s
sleep 2
shot teach-taught
echo "screenshots in $out"
