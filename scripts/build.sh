#!/usr/bin/env bash
# Builds the page, then the native side with the page packed into it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ -f web/package.json ]; then
  (cd web && npm run --silent build)
fi
cmake -S native -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
