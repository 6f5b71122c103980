#!/usr/bin/env bash
# The window picker on a private X desktop (Xvfb 1920x1080 + openbox, then xfwm4 compositing):
# from a pointer motion to the outline's new position on screen, median and p95, next to the
# cost of one _NET_CLIENT_LIST_STACKING read (tests/bench/picker_x11_probe.cpp measures both
# as another X client sees them).
#
#   tests/bench/picker_x11_bench.sh [moves]   (run by hand or by scripts/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
moves=${1:-100}
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
cmake -S . -B build/bench-desktop -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALO_BUILD_TESTS=ON \
    -DTOVALO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/bench-desktop -j "$(nproc)" --target tovalo tovalo_picker_probe >/dev/null
tovalo="$PWD/build/bench-desktop/src/tovalo"
probe="$PWD/build/bench-desktop/tests/tovalo_picker_probe"

scratch=$(mktemp -d /tmp/tovalo-picker-bench-XXXXXX)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
pids+=("$xvfb")
read -r number <&3
export DISPLAY=":$number"
dbus-daemon --session --fork --print-address=4 --print-pid=5 4>"$scratch/bus" 5>"$scratch/buspid"
pids+=("$(cat "$scratch/buspid")")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$scratch/bus")
export DBUS_SESSION_BUS_ADDRESS
wait_for() {
    for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "bench: $* never succeeded" >&2; exit 1
}
openbox --sm-disable & wm=$!; pids+=("$wm")
wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'

"$tovalo" 2>/dev/null & pids+=($!)
wait_for "$tovalo" ctl status

# Two xterms side by side, below the HUD.
xterm -geometry 70x20+100+400 -T a -e sh -c 'exec sleep 1000' & pids+=($!)
xterm -geometry 70x20+1000+400 -T b -e sh -c 'exec sleep 1000' & pids+=($!)
wait_for sh -c 'xdotool search --name "^b$"'
wait_for sh -c 'xdotool search --name "^a$"'
sleep 0.5
centre() { # window name -> "x,y" of its centre
    eval "$(xdotool search --name "^$1\$" getwindowgeometry --shell)"
    echo "$((X + WIDTH / 2)),$((Y + HEIGHT / 2))"
}
corner() { # window name -> "x,y" just inside its bottom-left content corner
    eval "$(xdotool search --name "^$1\$" getwindowgeometry --shell)"
    echo "$((X + 20)),$((Y + HEIGHT - 20))"
}

measure() {
    xdotool mousemove 960 1000
    "$tovalo" ctl select >/dev/null 2>&1 & select=$!
    sleep 1.5
    "$probe" --a "$(centre a)" --b "$(centre b)" --watch "$(corner b)" --moves "$moves"
    xdotool key Escape
    wait "$select" || true
}

echo "== without a compositing manager (the picker dims a picture of the screen)"
measure
echo "== xfwm4 compositing (translucent panels over the live desktop)"
dbus-run-session -- xfwm4 --replace --compositor=on >/dev/null 2>&1 & pids+=($!)
wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window && xdotool search --name "^b$"'
sleep 2
measure
