#!/usr/bin/env bash
# Installs, idempotently, every Debian and npm package the build and the tests
# need. Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake pkg-config git python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libboost1.81-dev libboost-url1.81-dev
  libssl-dev libcurl4-openssl-dev libsqlite3-dev nlohmann-json3-dev libbrotli-dev
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  xvfb xauth openbox x11-utils xdotool webkit2gtk-driver chromium dbus-x11 at-spi2-core fonts-dejavu-core
)
missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js 20 or newer builds the page; Debian's own is the fallback when none is there.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's packages, from the committed lock; reinstalled only when the lock changed.
if [ -f web/package-lock.json ]; then
  stamp=web/node_modules/.vantel-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
    (cd web && npm ci --no-audit --no-fund)
    cp web/package-lock.json "$stamp"
  fi
fi
