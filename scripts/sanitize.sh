#!/usr/bin/env bash
# Builds the tests of the package reader and extraction, the key store, the
# picture decoders (with the image and fuzz corpora) and the transition
# effects with AddressSanitizer and UndefinedBehaviorSanitizer, and runs them. The clang tree build-san is
# shared with scripts/fuzz.sh; only the targets run here are built.
# GB_SANITIZE_E2E=1 also builds both programs and runs the whole-run tests on
# them (long: it instruments the whole engine).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
source "$here/scripts/san-tree.sh"
suites=(test_platform test_gfx test_package test_display test_trans)
targets=("${suites[@]}")
if [ "${GB_SANITIZE_E2E:-0}" = 1 ]; then
  targets+=(glimmerbox-engine glimmerbox-pack test_app)
fi
cmake --build "$tree" -j "${GB_JOBS:-$(nproc)}" --target "${targets[@]}"

# Any report fails the run. max_allocation_size_mb turns an allocation for a
# size nobody checked into a failure even where the machine could give it.
export ASAN_OPTIONS="detect_leaks=1:max_allocation_size_mb=1024:halt_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen GB_TEST_DATA="$here/tests/data"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
for suite in "${suites[@]}"; do
  log=$(mktemp)
  # PackTool runs the glimmerbox-pack program, which this tree does not build
  # (unless the whole-run tests are asked for); the plain build runs it.
  filter="*"
  if [ "$suite" = test_package ] && [ "${GB_SANITIZE_E2E:-0}" != 1 ]; then filter="-PackTool.*"; fi
  if ! "$tree/tests/$suite" --gtest_brief=1 --gtest_filter="$filter" >"$log" 2>&1; then
    tail -n 80 "$log"
    rm -f "$log"
    echo "sanitize: $suite failed under ASan/UBSan"
    exit 1
  fi
  echo "sanitize: $suite $(grep -E '^\[  PASSED  \]' "$log" || echo passed)"
  rm -f "$log"
done
if [ "${GB_SANITIZE_E2E:-0}" = 1 ]; then
  (cd "$tree" && ctest --output-on-failure -j "${GB_JOBS:-2}" -R '^e2e_')
fi
