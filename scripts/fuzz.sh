#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each of them
# for the given number of seconds (default 300) on a copy of its seed corpus
# in fuzz/corpus, so the repository is never changed. Fails on the first
# crash, hang or memory blow-up; the input that caused it is kept in
# build-fuzz/crashes/ with the command that replays it.
#
#   scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-300}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds]" >&2
  exit 2
fi
targets=(bmp_stream base64 find_file definition_file search_cost)
build=build-fuzz
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [[ -z "$cxx" ]]; then
  echo "fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DBRELLIX_FUZZ=ON -DBRELLIX_WITH_QT=OFF -DBRELLIX_TESTS=OFF -DBRELLIX_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d "${TMPDIR:-/tmp}/brellix-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The find_file target writes its scratch file under TMPDIR: keep it in here.
export TMPDIR="$work"
# Let the sanitizers stop at the first report, with a stack that names lines.
# Allocations above 256 MB fail as if memory had run out: a header may ask for
# up to 2 GB, which the code must handle either way, and under the sanitizer
# such an allocation costs seconds. A throwing new that large still stops the
# run: nothing should size one from the input.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:symbolize=1:max_allocation_size_mb=256:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" && -x /usr/lib/llvm-14/bin/llvm-symbolizer ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi

status=0
for target in "${targets[@]}"; do
  corpus="$work/corpus-$target"
  cp -r "fuzz/corpus/$target" "$corpus"
  log="$work/$target.log"
  started=$(date +%s)
  # -timeout: one input that runs this long is a hang; -rss_limit_mb also
  # bounds any single allocation.
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    echo "fuzz_$target: ${runs:-?} runs in $(($(date +%s) - started)) s, corpus $(ls "$corpus" | wc -l) inputs, peak RSS ${rss:-?} MB"
  else
    status=1
    echo "fuzz_$target: FAILED" >&2
    grep -E -A40 '^(==[0-9]+==ERROR|ERROR: libFuzzer|check failed|.*runtime error)' "$log" | head -60 >&2 ||
      tail -40 "$log" >&2
    mkdir -p "$build/crashes/$target"
    for artifact in "$work/$target"-*; do
      [[ -f "$artifact" ]] || continue
      kept="$build/crashes/$target/$(basename "$artifact" | sed "s/^$target-//")"
      cp "$artifact" "$kept"
      echo "fuzz_$target: input kept in $kept; replay: $build/fuzz/fuzz_$target $kept" >&2
    done
  fi
done
exit "$status"
