#!/usr/bin/env bash
# Sets up, builds and starts Draxe Vantel.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
exec ./build/draxe-vantel
