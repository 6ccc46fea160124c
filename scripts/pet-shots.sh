#!/usr/bin/env bash
# Screenshots of the pet's status window after a few life cycles and of the
# adoption window with the kitten opened and previewing its first act list,
# taken from the real program on a private X server with a window manager
# (jwm) and a compositor (xcompmgr), so translucent windows look as they do
# on a desktop. The program runs on a copy of the build's home folder, so
# the build tree's config.ini is never touched.
#
#   scripts/pet-shots.sh [OUTPUT_DIR]     (default build/default/shots)
#
# Needs a built tree (cmake --build --preset default) and the packages of
# scripts/install-deps.sh (xvfb, jwm, xcompmgr, xdotool, imagemagick).
# Takes about two minutes: the life thread runs on the real clock.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/xsession.sh
xsession_prepare shots "$PWD/build/default/shots" "${1:-}"
[ -f "$build_home/AGT/kitten.agt" ] || { echo "the kitten was not packed" >&2; exit 1; }

cp -a "$build_home" "$work/home"
rm -f "$work/home/config.ini" "$work/home/agt.ini"
# A pet with a name and a little history, so the values read as values.
printf '[parameter]\nhalname=Lele\nusername=Owner\n[infomation]\nfood=420\nsleepy=610\nhappy=350\nFoodInStore=120\nage=800\nExperience=57\nCompliment=3\nSwear=1\nHate=0\nInsults=1\n' \
  > "$work/home/config.ini"

xsession_start

# A runtime folder of its own: the single-instance lock lives there, and a
# pet already running for this user must not make this one step aside.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb LANG=zh_CN.UTF-8
cd "$work/home"
xsession_spawn "$work/zuzu.log" ./zuzu
cd - >/dev/null

main="$(wait_window '乐乐雀系列')"
sleep 2

# The status window, from the action menu, left open while the life thread
# runs three cycles (about 32 seconds each).
xdotool mousemove --window "$main" 200 240 click 3
sleep 0.5
xdotool key Down Return
view="$(wait_window '卡通属性')"
xdotool windowmove "$view" 660 40
sleep "${STATUS_WAIT:-100}"
shot status-window "$view"
click "$view" 440 381 # 返回

# The adoption window: open the kitten, name it, preview act list 1.
click "$main" 260 27 # 领养
adopt="$(wait_window '新领养一个宠物')"
xdotool windowmove "$adopt" 540 60
sleep 1
click "$adopt" 203 56 # 从文件打开
sleep 1.5
xdotool type --delay 15 "$work/home/AGT/kitten.agt"
xdotool key Return
sleep 2
click "$adopt" 466 102 # 主人的名字
xdotool type --delay 40 "Owner"
click "$adopt" 466 134 # 宠物的名字
xdotool type --delay 40 "Mimi"
click "$adopt" 136 188 # 动作1
sleep 2.5
shot adoption-window "$adopt"
sleep 1.5
shot adoption-later
echo "screenshots in $out"
