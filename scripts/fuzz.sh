#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds
# (default 30), starting from the kept regression cases.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DGB_FUZZ=ON -DGB_BUILD_BENCH=OFF >/dev/null
cmake --build "$here/build-fuzz" -j "${GB_JOBS:-$(nproc)}" --target fuzz_package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp "$here"/tests/fuzz/corpus/* "$work/corpus/"
# Progress goes to a log; only a failure shows it, with the input to keep.
if ! "$here/build-fuzz/tests/fuzz/fuzz_package" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -timeout=10 -artifact_prefix="$here/build-fuzz/crash-" "$work/corpus" >"$work/fuzz.log" 2>&1; then
  tail -n 60 "$work/fuzz.log"
  echo "fuzz: the package reader failed; the input is kept as $here/build-fuzz/crash-*." \
       "Add it to tests/fuzz/corpus/ as a regression case once fixed."
  exit 1
fi
grep -E '^Done [0-9]+ runs' "$work/fuzz.log" || true
echo "fuzz: package reader ran ${seconds}s without a crash"
