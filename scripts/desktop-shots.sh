#!/usr/bin/env bash
# Screenshots of the main window with a reply, its menu open above it, the
# tray, the character and its speech bubble, at scale 1 and 2 (QT_SCALE_FACTOR) in Chinese and in English,
# from the real program on a private X server with a window manager (jwm)
# and a compositor. On the way it checks that a second start brings the
# hidden main window back. The program runs on a copy of the build's home
# folder.
#
#   scripts/desktop-shots.sh [OUTPUT_DIR]     (default build/default/shots)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/xsession.sh
xsession_prepare desktop-shots "$PWD/build/default/shots" "${1:-}"

xsession_start 1700x1050

run() { # scale language title
  local scale="$1" language="$2" title="$3" tag="$1x-$2" home="$work/home-$1-$2" pid main
  cp -a "$build_home" "$home"
  rm -f "$home/config.ini" "$home/agt.ini" "$home"/*.variables "$home"/*.chatlog
  printf '[parameter]\nhalname=Lele\nusername=Owner\n' >"$home/config.ini"
  mkdir -m 700 "$work/run-$tag"
  cd "$home"
  XDG_RUNTIME_DIR="$work/run-$tag" XDG_CONFIG_HOME="$work/config-$tag" QT_QPA_PLATFORM=xcb \
    QT_SCALE_FACTOR="$scale" ZUZU_LANGUAGE="$language" \
    xsession_spawn "$work/zuzu-$tag.log" ./zuzu
  pid="${xsession_pids[-1]}"
  cd - >/dev/null
  main="$(wait_window "$title")"
  xdotool windowmove "$main" 40 40
  sleep 2
  # A line typed, so the reply shows in the window and in the speech bubble.
  click "$main" $((240 * scale)) $((178 * scale))
  xdotool type --delay 30 "hello"
  xdotool key Return
  sleep 3
  shot "main-$tag" "$main"
  # The menu button (用户功能) at the window's lower right.
  click "$main" $((380 * scale)) $((267 * scale))
  sleep 1
  shot "menu-$tag"
  xdotool key Escape
  sleep 0.5
  if [ "$scale$language" = "1zh" ]; then
    # Hidden to the tray by the close box, the window comes back when the
    # program is started again.
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key alt+F4 # jwm's close: the window's close box
    sleep 1
    if xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$main"; then
      echo "the close box did not hide the main window" >&2
      exit 1
    fi
    (cd "$home" && XDG_RUNTIME_DIR="$work/run-$tag" QT_QPA_PLATFORM=xcb timeout 20 ./zuzu)
    wait_window "$title" 25 >/dev/null || { echo "a second start did not show the pet" >&2; exit 1; }
    echo "second start showed the hidden pet"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

run 1 zh '乐乐雀系列'
run 2 zh '乐乐雀系列'
run 1 en 'Zuzu 3.21'
run 2 en 'Zuzu 3.21'
echo "screenshots in $out"
