#!/bin/sh
# Runs a test program against a real Secret Service of its own: a private D-Bus session with a GNOME
# keyring daemon unlocked with a throw-away password, its keyring files in a temporary home that is
# removed afterwards. The user's own keyring is never touched. Usage: with-keyring.sh PROGRAM [ARGS...]
set -eu

home=$(mktemp -d "${TMPDIR:-/tmp}/kelvatro-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -m 700 "$home/run"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  dbus-run-session -- sh -c '
    # In the foreground (as a background job of this shell) so that it can be stopped by its own id: a
    # daemonised keyring may outlive the session bus.
    printf "kelvatro-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    keyring=$!
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
      tries=$((tries + 1))
      if [ "$tries" -gt 200 ]; then
        echo "with-keyring.sh: the Secret Service did not start" >&2
        kill "$keyring" 2>/dev/null || true
        exit 1
      fi
      sleep 0.05
    done
    status=0
    "$@" || status=$?
    kill "$keyring" 2>/dev/null || true
    wait "$keyring" 2>/dev/null || true
    exit "$status"' sh "$@" || status=$?
exit "$status"
