#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, whole-run tests on the
# real binaries, the reader and decoder tests under the sanitizers, and a
# short fuzzing run of the package reader and extraction, the feed and update
# parsers and the Flash movie reader.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
# Qt wants a private runtime folder; CI machines may not have one.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
cd "$here/build"
log=$(mktemp)
ctest --output-on-failure -j "${GB_JOBS:-2}" 2>&1 | tee "$log" || { rm -f "$log"; exit 1; }
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n1)
rm -f "$log"
# The package, key store and picture decoder tests again under ASan and UBSan,
# then the fuzzer; both use the clang tree build-san.
bash "$here/scripts/sanitize.sh"
bash "$here/scripts/fuzz.sh" "${GB_FUZZ_SECONDS:-30}"
echo "tests: $(( ${total:-0} + 1 )) passed, 0 failed"
