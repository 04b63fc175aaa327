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
cp "$here"/tests/fuzz/corpus/* "$work"/ 2>/dev/null || true
"$here/build-fuzz/tests/fuzz/fuzz_package" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -timeout=10 -artifact_prefix="$work/crash-" "$work"
echo "fuzz: package reader ran ${seconds}s without a crash"
