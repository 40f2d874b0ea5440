#!/usr/bin/env bash
# Runs a command the way the application runs on a desktop: inside a private D-Bus session with an
# unlocked gnome-keyring (the Secret Service the keychain layer uses) when both are installed, and with
# the XDG folders of a fresh temporary home, so no test touches the machine's own data or keyring.
set -euo pipefail
home=$(mktemp -d -t kelvatro-e2e-XXXXXX)
cleanup() {
  # The document portal that a session may start keeps its mount under the runtime folder until it has
  # noticed the session's end, which can be after the session has returned: let go of it first. The
  # removal never crosses into a mount that is still there (the portal's files are the exported ones).
  local doc="$home/runtime/doc"
  if [ ! -L "$doc" ] && mountpoint -q "$doc" 2>/dev/null; then
    fusermount3 -u -z "$doc" 2>/dev/null || fusermount -u -z "$doc" 2>/dev/null || true
  fi
  rm -rf --one-file-system "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config"
export XDG_RUNTIME_DIR="$home/runtime" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
set +e
if command -v dbus-run-session >/dev/null 2>&1 && command -v gnome-keyring-daemon >/dev/null 2>&1; then
  # The password creates and unlocks this temporary home's login keyring, the default collection (an
  # empty one would leave no default collection to store items in).
  dbus-run-session -- bash -c 'printf "kelvatro-tests" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "$@"' _ "$@"
  status=$?
else
  "$@"
  status=$?
fi
exit "$status"
