# A private X session for scripts that drive the real program: sourced, not
# run. It starts Xvfb on a free display with a window manager (jwm, which
# also gives a tray) and a compositor (xcompmgr, so translucent windows look
# as they do on a desktop), and offers helpers to find windows, click and
# take screenshots.
#
#   source scripts/xsession.sh; xsession_prepare NAME DEFAULT_OUT [OUT]; xsession_start [WxH]
#
# xsession_prepare sets $build_home (the build's home folder, which must hold
# the program), $out (screenshots) and $work (logs; removed at the end) and
# sets `trap xsession_cleanup EXIT`. A caller may instead set $work and $out
# itself and run the trap (or xsession_stop, which ends what xsession_start
# and xsession_spawn started). The processes started are listed in the
# array xsession_pids.

xsession_pids=()

xsession_prepare() { # name default-out [out]: run from the source tree's top
  out="${3:-$2}"
  build_home="$PWD/build/default/home"
  [ -x "$build_home/zuzu" ] || { echo "build the program first" >&2; exit 1; }
  mkdir -p "$out"
  work="$(mktemp -d "/tmp/zuzu-$1.XXXXXX")"
  trap xsession_cleanup EXIT
}

xsession_start() { # [geometry]
  local geometry="${1:-1280x800}" n display=""
  for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free display number" >&2; return 1; }
  Xvfb "$display" -screen 0 "${geometry}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xsession_pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start; see $work/xvfb.log" >&2; return 1; }
  jwm >"$work/jwm.log" 2>&1 &
  xsession_pids+=($!)
  xcompmgr >"$work/xcompmgr.log" 2>&1 &
  xsession_pids+=($!)
  sleep 1
}

xsession_spawn() { # log command...: runs a program in the session, in the background
  local log="$1"
  shift
  "$@" >"$log" 2>&1 &
  xsession_pids+=($!)
}

xsession_stop() {
  local pid
  # Programs first, then the session under them.
  for ((i = ${#xsession_pids[@]} - 1; i >= 0; i--)); do
    kill "${xsession_pids[$i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  xsession_pids=()
}

xsession_cleanup() { # the EXIT trap: the session ends, $work goes; on failure the logs stay in $out
  local status=$?
  xsession_stop
  [ "$status" -eq 0 ] || cp "$work"/*.log "$out"/ 2>/dev/null || true
  rm -rf "$work"
}

wait_window() { # title-prefix [tries] -> window id
  local id="" tries="${2:-600}"
  # A busy machine may take a while to start the program.
  for _ in $(seq "$tries"); do
    # xdotool's own name match misses non-Latin titles: compare them here.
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

click() { # window x y: a click at a point of the window's client area
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

shot() { # file [window]: the whole screen, and the window cropped from it
  import -window root "$out/$1.png"
  if [ -n "${2:-}" ]; then
    local info x y w h
    info="$(LANG=C xwininfo -id "$2")"
    x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    w="$(sed -n 's/.*Width: *//p' <<<"$info")"
    h="$(sed -n 's/.*Height: *//p' <<<"$info")"
    convert "$out/$1.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$1-window.png"
  fi
}
