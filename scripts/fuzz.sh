#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in the sanitizer tree of
# scripts/sanitize.sh) and runs each for a few seconds (default 30), starting
# from the kept regression cases.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
bash "$here/scripts/install-deps.sh"
source "$here/scripts/san-tree.sh"
cmake --build "$tree" -j "${GB_JOBS:-$(nproc)}" --target fuzz_package fuzz_swf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp "$here"/tests/fuzz/corpus/* "$work/corpus/"
# Progress goes to a log; only a failure shows it, with the input to keep.
# An allocation over 512 MB is a failure: no input of a few kilobytes needs it.
if ! "$tree/tests/fuzz/fuzz_package" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -timeout=10 -artifact_prefix="$tree/crash-" "$work/corpus" >"$work/fuzz.log" 2>&1; then
  tail -n 60 "$work/fuzz.log"
  echo "fuzz: the package reader or an extraction failed; the input is kept as $tree/crash-*." \
       "Add it to tests/fuzz/corpus/ as a regression case once fixed."
  exit 1
fi
grep -E '^Done [0-9]+ runs' "$work/fuzz.log" || true
echo "fuzz: package reader and extraction ran ${seconds}s without a failure"

# The Flash movie reader, from the movies of its tests. Decompression stops at
# 64 MB, well under the allocation limit.
mkdir -p "$work/swf"
find "$here/tests/data/swf" -name '*.swf' -size +0 -exec cp {} "$work/swf/" \;
if ! "$tree/tests/fuzz/fuzz_swf" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -timeout=10 -artifact_prefix="$tree/crash-swf-" "$work/swf" >"$work/fuzz-swf.log" 2>&1; then
  tail -n 60 "$work/fuzz-swf.log"
  echo "fuzz: the Flash movie reader failed; the input is kept as $tree/crash-swf-*."
  exit 1
fi
grep -E '^Done [0-9]+ runs' "$work/fuzz-swf.log" || true
echo "fuzz: Flash movie reader ran ${seconds}s without a failure"
