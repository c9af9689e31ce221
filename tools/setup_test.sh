#!/usr/bin/env bash
# tools/setup is idempotent: run again on a prepared machine it installs no
# package, builds no dependency and leaves the dependency list as it was.
# tools/test has just run it, so this is that second run. It also proves the
# second run needs no network (tools/test runs in a namespace without one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZELK_BUILD_DIR:-$root/build}
deps_file="$build_dir/zelk-deps.cmake"
before=$(stat -c %Y "$deps_file")
output=$("$root/tools/setup" 2>&1)
if grep -Eq '^\[zelk\] (installing|building|reading)' <<<"$output"; then
    echo "a second run of tools/setup did work again:" >&2
    echo "$output" >&2
    exit 1
fi
[ "$(stat -c %Y "$deps_file")" = "$before" ] || { echo "the dependency list was rewritten" >&2; exit 1; }
echo "tools/setup did nothing the second time"
