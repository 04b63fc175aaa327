#!/usr/bin/env bash
# Fetches Ruffle, the Flash player that glimmerbox-flash hosts, through the npm
# client: one pinned version, checked against its registry integrity hash
# before anything is unpacked, into .deps/ruffle (not committed; CMake copies
# it beside the helper and installs it). Quick when that version is there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
version=0.6.0
integrity="sha512-P2X1zDENBoiLt2ZjPcsUzaDxoR7fVF2e1U/bi7hbIAQEjkykxljSoG8AgbywHvlVVzL9Y5tIZMRqDwIm31jgPA=="
dest="$here/.deps/ruffle"
if [ -f "$dest/.integrity" ] && [ "$(cat "$dest/.integrity")" = "$integrity" ] && [ -f "$dest/ruffle.js" ]; then
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent "@ruffle-rs/ruffle@$version" >/dev/null)
tarball="$tmp/ruffle-rs-ruffle-$version.tgz"
got=$(python3 -c 'import base64, hashlib, sys; print("sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$tarball")
if [ "$got" != "$integrity" ]; then
  echo "fetch-ruffle: @ruffle-rs/ruffle@$version does not match its pinned integrity ($got)" >&2
  exit 1
fi
mkdir "$tmp/x"
tar -xzf "$tarball" -C "$tmp/x" --no-same-owner --no-same-permissions
rm -rf "$dest.new"
mkdir -p "$dest.new"
# The player's scripts and WebAssembly and the licences; no source maps.
find "$tmp/x/package" -maxdepth 1 -type f \( -name '*.js' -o -name '*.wasm' -o -name 'LICENSE*' \) \
  -exec cp {} "$dest.new/" \;
echo "$integrity" >"$dest.new/.integrity"
rm -rf "$dest"
mv "$dest.new" "$dest"
echo "fetch-ruffle: Ruffle $version in $dest"
