#!/usr/bin/env bash
# With the package's D-Bus activation file installed, a call to the application's bus name starts
# the program. `tovalo ctl` must not: `ctl status` or `ctl quit` with nothing running would
# otherwise launch tovalo (or wait for a launch that cannot find a display). On a private session
# bus whose activation file for the name runs a marker script: a plain call starts it, ctl does not.
# Usage: check_ctl_never_activates.sh TOVALO APP_ID
set -euo pipefail
tovalo=$1 app_id=$2
scratch=$(mktemp -d)
bus_pid=""
cleanup() {
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir "$scratch/services"
printf '#!/bin/sh\ntouch "%s/started"\n' "$scratch" >"$scratch/start.sh"
chmod +x "$scratch/start.sh"
printf '[D-BUS Service]\nName=%s\nExec=%s/start.sh\n' "$app_id" "$scratch" \
    >"$scratch/services/$app_id.service"
cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch</listen>
  <servicedir>$scratch/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$scratch/bus.conf" --nofork --print-address=3 --print-pid=4 \
    3>"$scratch/address" 4>"$scratch/pid" &
for _ in $(seq 100); do
    [[ -s $scratch/address && -s $scratch/pid ]] && break
    sleep 0.05
done
bus_pid=$(cat "$scratch/pid")
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$scratch/address")

status=0
"$tovalo" ctl status >"$scratch/out" 2>&1 || status=$?
if [[ $status -ne 3 ]]; then
    echo "FAIL: tovalo ctl status exited $status, not 3 (not running):"
    cat "$scratch/out"
    exit 1
fi
if [[ -e $scratch/started ]]; then
    echo "FAIL: tovalo ctl status let the bus start the program"
    exit 1
fi

# The control case: the same bus does start it for a call that allows it.
dbus-send --session --print-reply --reply-timeout=5000 --dest="$app_id" / \
    org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || true
if [[ ! -e $scratch/started ]]; then
    echo "FAIL: the private bus never activates $app_id, so this check shows nothing"
    exit 1
fi
echo "tovalo ctl does not start the program through the bus"
