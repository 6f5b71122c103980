#!/usr/bin/env bash
# The window picker on a private X desktop (Xvfb 1920x1080; openbox, then xfwm4 compositing):
# from a pointer motion to the outline's new position on screen, median and p95, next to the
# cost of one _NET_CLIENT_LIST_STACKING read (tests/bench/picker_x11_probe.cpp measures both
# as another X client sees them).
#
#   tests/bench/picker_x11_bench.sh [moves]   (run by hand or by scripts/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
moves=${1:-100}
# TOVALO_BENCH_BUILD=build/debug measures an existing build instead of a fresh release one.
build=${TOVALO_BENCH_BUILD:-build/bench-desktop}
if [[ -z "${TOVALO_BENCH_BUILD:-}" ]]; then
    export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALO_BUILD_TESTS=ON \
        -DTOVALO_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tovalo tovalo_picker_probe >/dev/null
tovalo="$PWD/$build/src/tovalo"
probe="$PWD/$build/tests/tovalo_picker_probe"

scratch=$(mktemp -d /tmp/tovalo-picker-bench-XXXXXX)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    pids=()
    wait 2>/dev/null || true
}
trap 'cleanup; rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
wait_for() {
    for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "bench: $* never succeeded" >&2; exit 1
}
centre() { # window name -> "x,y" of its centre
    eval "$(xdotool search --name "^$1\$" getwindowgeometry --shell)"
    echo "$((X + WIDTH / 2)),$((Y + HEIGHT / 2))"
}
corner() { # window name -> "x,y" just inside its bottom-left content corner
    eval "$(xdotool search --name "^$1\$" getwindowgeometry --shell)"
    echo "$((X + 20)),$((Y + HEIGHT - 20))"
}

# A fresh desktop with the window manager "$@", tovalo and two xterms side by side below the
# HUD; then one selection measured by the probe.
measure_on() {
    exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!")
    read -r _ xvfb <&3
    pids+=("$xvfb")
    read -r number <&3
    export DISPLAY=":$number"
    dbus-daemon --session --fork --print-address=4 --print-pid=5 4>"$scratch/bus" \
        5>"$scratch/buspid"
    pids+=("$(cat "$scratch/buspid")")
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$scratch/bus")
    export DBUS_SESSION_BUS_ADDRESS
    "$@" >/dev/null 2>&1 & pids+=($!)
    wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'
    "$tovalo" 2>/dev/null & pids+=($!)
    wait_for "$tovalo" ctl status
    xterm -geometry 70x20+100+400 -T a -e sh -c 'exec sleep 1000' 2>/dev/null & pids+=($!)
    xterm -geometry 70x20+1000+400 -T b -e sh -c 'exec sleep 1000' 2>/dev/null & pids+=($!)
    wait_for sh -c 'xdotool search --name "^b$"'
    wait_for sh -c 'xdotool search --name "^a$"'
    sleep 1
    xdotool mousemove 960 1000
    "$tovalo" ctl select >/dev/null 2>&1 & select=$!
    sleep 1.5
    "$probe" --a "$(centre a)" --b "$(centre b)" --watch "$(corner b)" --moves "$moves" || true
    xdotool key Escape
    wait "$select" || true
    cleanup
}

echo "== openbox, no compositing manager (the picker dims a picture of the screen)"
measure_on openbox --sm-disable
echo "== xfwm4 compositing (translucent panels over the live desktop)"
measure_on xfwm4 --compositor=on
