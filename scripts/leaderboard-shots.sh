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
# Needs a built tree and the packages of scripts/install-deps.sh (xvfb, jwm,
# xdotool, imagemagick, curl).
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-$PWD/build/default/shots/online}"
build_home="$PWD/build/default/home"
[ -x "$build_home/zuzu" ] && [ -x "$build_home/zuzu-server" ] || {
  echo "build the program and zuzu-server first" >&2
  exit 1
}
mkdir -p "$out"

work="$(mktemp -d /tmp/zuzu-board-shots.XXXXXX)"
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ "$status" -eq 0 ] || cp "$work"/*.log "$out"/ 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server on a free port, with a few pets on its chart.
"$build_home/zuzu-server" --db "$work/zuzu.db" --listen 127.0.0.1:0 --quiet \
  >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
pids+=("$server_pid")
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

display=""
for n in $(seq 121 150); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
jwm >"$work/jwm.log" 2>&1 &
pids+=($!)
sleep 1

mkdir -m 700 "$work/runtime"
# Root runs the web engine only without its sandbox; Xvfb has no GPU.
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb LANG=zh_CN.UTF-8 \
  QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
(cd "$work/home" && exec ./zuzu) >"$work/zuzu.log" 2>&1 &
zuzu_pid=$!
pids+=("$zuzu_pid")

wait_window() { # name -> window id
  local id=""
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
      case "$(xdotool getwindowname "$id" 2>/dev/null)" in
        "$1"*) echo "$id"; return 0 ;;
      esac
    done
    sleep 0.2
  done
  echo "window '$1' did not appear" >&2
  return 1
}
shot() { # file window: the window cropped from the screen
  import -window root "$work/screen.png"
  local info x y w h
  info="$(LANG=C xwininfo -id "$2")"
  x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
  y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
  w="$(sed -n 's/.*Width: *//p' <<<"$info")"
  h="$(sed -n 's/.*Height: *//p' <<<"$info")"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$1.png"
}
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
