#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test Kelvatro: Debian packages by name
# and the npm packages pinned in package-lock.json. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libssl-dev            # OpenSSL libcrypto: SQLCipher's cipher provider
  nlohmann-json3-dev    # JSON document under our strict reader
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev          # cpp_int, the big-integer oracle of the decimal tests (tests only)
  tcl                   # not linked; keeps the amalgamation's optional build scripts quiet
  libsecret-1-dev       # the keychain layer: the Secret Service through libsecret
  gnome-keyring dbus    # a real Secret Service for the keychain tests (dbus-run-session)
  libcurl4-openssl-dev  # the native error reporter's HTTPS transport
  libgtk-3-dev libwebkit2gtk-4.1-dev  # the desktop window: GTK 3 and WebKitGTK 4.1
  libbrotli-dev         # the embedded interface is Brotli-compressed at build time
  libcpp-httplib-dev    # the loopback test host
  chromium              # end-to-end tests against the test host (driven by playwright-core)
  xvfb imagemagick x11-utils xdotool  # the desktop smoke test: a virtual display, screenshots, window geometry, clicks
  clang-format          # scripts/check-format.sh: the native sources' layout (.clang-format)
  fonts-noto-color-emoji  # the header's theme button shows an emoji on machines without a desktop font set
)

missing=()
for package in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing Debian packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Node.js 20 or later runs npm and the interface's tools (Debian 12's own nodejs is 18, too old).
if ! command -v node >/dev/null 2>&1; then
  echo "setup: Node.js 20 or later is required but 'node' is not on PATH" >&2
  exit 1
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "setup: Node.js 20 or later is required, found $(node --version)" >&2
  exit 1
fi

# The SQLCipher amalgamation comes from npm, pinned by package-lock.json.
stamp=node_modules/.kelvatro-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci (native sources)"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi

# The interface's packages (Vite, React and the test tools), pinned by ui/package-lock.json.
ui_stamp=ui/node_modules/.kelvatro-lock
if [ ! -f "$ui_stamp" ] || ! cmp -s ui/package-lock.json "$ui_stamp"; then
  echo "setup: npm ci (interface)"
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
  cp ui/package-lock.json "$ui_stamp"
fi
