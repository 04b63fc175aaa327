# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: configures their shared
# clang tree build-san (AddressSanitizer, UndefinedBehaviorSanitizer and the
# fuzzer's coverage on every library) and sets $tree to it.
# -O1 -g1: quick to build, still line numbers in every report.
tree="$here/build-san"
cmake -S "$here" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DGB_FUZZ=ON -DGB_BUILD_BENCH=OFF >/dev/null
# Leaks inside system libraries are suppressed by name, never the project's own.
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
