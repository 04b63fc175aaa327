#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in the sanitizer tree of
# scripts/sanitize.sh) and runs each for a few seconds (default 30), starting
# from its kept regression cases:
#   fuzz_package  the package reader and extraction  (tests/fuzz/corpus/)
#   fuzz_feeds    the news feed and update parsers    (tests/data/feeds/, tests/fuzz/corpus_xml/)
#   fuzz_news     the news box's markup path          (tests/data/feeds/, tests/fuzz/corpus_news/)
#   fuzz_swf      the Flash movie reader              (tests/data/swf/; decompression stops at 64 MB)
#   fuzz_gif      the GIF reader, every frame stepped (tests/fuzz/corpus_gif/; screens up to 4 MB)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
bash "$here/scripts/install-deps.sh"
source "$here/scripts/san-tree.sh"
cmake --build "$tree" -j "${GB_JOBS:-$(nproc)}" --target fuzz_package fuzz_feeds fuzz_news fuzz_swf fuzz_gif
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run_target TARGET LABEL FOLDER...: fuzzes TARGET, starting from the files in the folders.
run_target() {
  local name=$1 what=$2
  shift 2
  mkdir -p "$work/$name"
  for seed in "$@"; do
    find "$seed" -type f ! -name '*.tsv' ! -name '*.txt' ! -name '*.md' -exec cp -t "$work/$name" {} + 2>/dev/null || true
  done
  # Progress goes to a log; only a failure shows it, with the input to keep.
  # An allocation over 512 MB is a failure: no input of a few kilobytes needs it.
  if ! "$tree/tests/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -timeout=10 -artifact_prefix="$tree/crash-$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log"
    echo "fuzz: $what failed; the input is kept as $tree/crash-$name-*." \
         "Add it to the target's seeds as a regression case once fixed."
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$work/$name.log" || true
  echo "fuzz: $what ran ${seconds}s without a failure"
}

run_target fuzz_package "the package reader or an extraction" "$here/tests/fuzz/corpus"
run_target fuzz_feeds "the feed or update parser" "$here/tests/data/feeds" "$here/tests/fuzz/corpus_xml"
run_target fuzz_news "the news box's markup path" "$here/tests/data/feeds" "$here/tests/fuzz/corpus_news"
run_target fuzz_swf "the Flash movie reader" "$here/tests/data/swf"
run_target fuzz_gif "the GIF reader" "$here/tests/fuzz/corpus_gif"
