#!/usr/bin/env bash
# Writes what the native side declares of its bridge into the page's folder:
# web/src/contract.json, the harness's description of every command, channel,
# engine event and record, which the page's tests check every call against,
# and web/src/contract.ts, the typed contract the page compiles against. Run
# it after changing any of them, with the harness built (VANTEL_BRIDGE names
# another one than build/vantel-bridge); a native test fails until both are
# current.
set -euo pipefail
cd "$(dirname "$0")/.."
bridge=${VANTEL_BRIDGE:-build/vantel-bridge}
fresh=()
trap 'rm -f "${fresh[@]}"' EXIT
# Each is written beside its copy and moved over it only once both are
# written, so a failed run leaves them as they were.
for pair in "--describe web/src/contract.json" "--contract web/src/contract.ts"; do
  set -- $pair
  file=$(mktemp "$2.XXXXXX")
  fresh+=("$file")
  "$bridge" "$1" > "$file"
  chmod 644 "$file"
done
mv "${fresh[0]}" web/src/contract.json
mv "${fresh[1]}" web/src/contract.ts
trap - EXIT
echo "wrote web/src/contract.json and web/src/contract.ts"
