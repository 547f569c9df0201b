#!/usr/bin/env bash
# Writes the harness's description of the program's rows to
# web/src/ipc/commands.json, the copy that the page's tests check every call
# against. Run it after changing a command's name, arguments or lane, with the
# harness built (VANTEL_BRIDGE names another one than build/vantel-bridge).
set -euo pipefail
cd "$(dirname "$0")/.."
bridge=${VANTEL_BRIDGE:-build/vantel-bridge}
target=web/src/ipc/commands.json
# Written beside the copy and moved over it, so a failed run leaves it as it was.
fresh=$(mktemp "$target.XXXXXX")
trap 'rm -f "$fresh"' EXIT
"$bridge" --describe > "$fresh"
chmod 644 "$fresh"
mv "$fresh" "$target"
trap - EXIT
echo "wrote $target"
