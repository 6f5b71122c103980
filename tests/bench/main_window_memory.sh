#!/usr/bin/env bash
# Resident memory of the real program with the main window open on the Windows tab, on a private
# X desktop (Xvfb + openbox): idle without the window, then with the window showing the cards of
# 3 and of 50 xterms. Each figure is taken once the cards have had time to load (a fresh showing
# of the window reloads them); VmHWM is the peak so far. Run by hand, not in CI.
#
#   tests/bench/main_window_memory.sh [settle-seconds]
#   TOVALO=/path/to/tovalo tests/bench/main_window_memory.sh   (measure that build instead)
set -euo pipefail
cd "$(dirname "$0")/../.."
settle=${1:-6}
if [[ -z "${TOVALO:-}" ]]; then
    scripts/bootstrap bench
    export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
    cmake -S . -B build/bench-desktop -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALO_BUILD_TESTS=ON \
        -DTOVALO_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build build/bench-desktop -j "$(nproc)" --target tovalo >/dev/null
    TOVALO="$PWD/build/bench-desktop/src/tovalo"
fi
tovalo="$TOVALO"

scratch=$(mktemp -d /tmp/tovalo-bench-XXXXXX)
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
    for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "bench: $* never succeeded" >&2; exit 1
}
openbox --sm-disable & pids+=($!)
wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'

memory() {  # "<resident> MB resident, <peak> MB peak" of pid $1
    awk '/VmRSS/ {r = $2} /VmHWM/ {h = $2} END {printf "%.1f MB resident, %.1f MB peak", r / 1024, h / 1024}' \
        "/proc/$1/status"
}
clients() { xprop -root _NET_CLIENT_LIST | tr ',' '\n' | grep -c 0x || true; }
# Starts xterms until $1 of them run, spread over the screen.
xterms_up_to() {
    while ((started < $1)); do
        xterm -geometry "40x8+$(((started % 10) * 180))+$(((started / 10) * 200))" \
            -bg "#$(printf '%02x%02x%02x' $((started * 5 % 256)) $((started * 37 % 256)) 160)" \
            -e sh -c 'exec sleep 100000' 2>/dev/null & pids+=($!)
        started=$((started + 1))
    done
    wait_for sh -c "test \"\$(xprop -root _NET_CLIENT_LIST | tr ',' '\n' | grep -c 0x)\" -ge $1"
}
# Closes the main window and shows it again, so the Windows tab loads the windows of now.
show_fresh() {
    wmctrl -c Tovalo 2>/dev/null || true
    sleep 1
    "$tovalo" ctl show >/dev/null
    sleep "$settle"
}

"$tovalo" >"$scratch/tovalo.log" 2>&1 & tv=$!; pids+=("$tv")
wait_for "$tovalo" ctl status
wmctrl -c Tovalo 2>/dev/null || true
sleep "$settle"
printf 'tovalo without the main window: %s\n' "$(memory "$tv")"
started=0
for count in 3 50; do
    xterms_up_to "$count"
    show_fresh
    printf 'main window, Windows tab, %2d windows: %s (%s client windows)\n' "$count" \
        "$(memory "$tv")" "$(clients)"
done
