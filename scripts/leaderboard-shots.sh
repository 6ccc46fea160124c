#!/usr/bin/env bash
# Screenshots of the leaderboard window of the real program on a private X
# server, and the program's resident memory before and after its browser
# first opens: a community server with a few pets, the chart as the window
# opens, the registration page filled in by the pet, and the page shown when
# the server has gone. The program runs on a copy of the build's home
# folder, so the build tree's config.ini and browser profile are untouched.
#
#   scripts/leaderboard-shots.sh [OUTPUT_DIR]     (default build/default/shots/online)
#
# Screenshots are the whole screen (NAME.png) and the window (NAME-window.png).
# Needs a built tree and the packages of scripts/install-deps.sh (xvfb, jwm,
# xdotool, imagemagick, curl).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/xsession.sh
xsession_prepare board-shots "$PWD/build/default/shots/online" "${1:-}"
[ -x "$build_home/zuzu-server" ] || { echo "build zuzu-server first" >&2; exit 1; }

# The server on a free port, with a few pets on its chart.
"$build_home/zuzu-server" --db "$work/zuzu.db" --listen 127.0.0.1:0 --quiet \
  >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
xsession_pids+=("$server_pid")
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")"
[ -n "$port" ] || { echo "the server did not start" >&2; exit 1; }
server="http://127.0.0.1:$port"
register() { # owner pet exp angel devil age
  curl -sf -o /dev/null --data-urlencode "Name=$1" --data-urlencode "Petname=$2" \
    -d "Exp=$3" -d "Angel=$4" -d "Devil=$5" -d "Age=$6" "$server/Zuzu/addrecord/logon.php"
}
register 小红 咪咪 860 12 3 240
register Alice Pip 615 8 5 180
register 阿强 旺财 402 4 9 150
register Bob "Sir Fluff" 133 2 1 40

cp -a "$build_home" "$work/home"
rm -rf "$work/home/config.ini" "$work/home/agt.ini" "$work/home/browser"
printf '[parameter]\nhalname=Lele\nusername=Owner\nname=Owner\n[infomation]\nage=300\nExperience=157\nAngel=6\nDevil=2\n[rinfo]\nid=0\n[links]\nserver=%s\nforum=%s/phpBB/index.php\n' \
  "$server" "$server" >"$work/home/config.ini"

xsession_start
mkdir -m 700 "$work/runtime"
# Root runs the web engine only without its sandbox; Xvfb has no GPU.
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb LANG=zh_CN.UTF-8 \
  QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
xsession_spawn "$work/zuzu.log" sh -c 'cd "$1" && exec ./zuzu' sh "$work/home"
zuzu_pid=${xsession_pids[-1]}

# Resident memory of the program and of the engine's helper processes
# (its children and theirs).
descendants() {
  local p
  for p in $(pgrep -P "$1" || true); do echo "$p"; descendants "$p"; done
}
rss() {
  local self helpers=0 pid kb
  self="$(awk '/VmRSS/ {print $2}' "/proc/$zuzu_pid/status")"
  for pid in $(descendants "$zuzu_pid"); do
    kb="$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)"
    helpers=$((helpers + ${kb:-0}))
  done
  echo "program $((self / 1024)) MiB, engine helpers $((helpers / 1024)) MiB"
}

main="$(wait_window '乐乐雀系列')"
sleep 5
echo "at rest, browser never opened: $(rss)" | tee "$out/memory.txt"

# The leaderboard window from the action menu (the fourth entry).
xdotool mousemove --window "$main" 200 240 click 3
sleep 0.5
xdotool key Down Down Down Down Return
board="$(wait_window 'Online')"
xdotool windowmove "$board" 600 40
sleep 6
shot leaderboard "$board"
echo "browser open on the chart: $(rss)" | tee -a "$out/memory.txt"

xdotool mousemove --window "$board" 40 486 click 1 # 注册排行榜
sleep 4
shot registration-filled "$board"

# The server goes away; the chart button then shows the window's own page.
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
xdotool mousemove --window "$board" 190 486 click 1 # 排行榜
sleep 4
shot offline "$board"
echo "screenshots in $out"
