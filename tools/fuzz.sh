#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang-14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while over a copy of its seed corpus,
# so the repository is never changed.
#   bash tools/fuzz.sh                 every target for 20 seconds
#   bash tools/fuzz.sh 300 XMLParser   one target (the name before "Fuzz") for 5 minutes
# Fails when any target finds a crash, hang (10 s for one input), leak, memory blow-up
# (2 GB) or sanitizer report; tools/fuzz-options.sh gives some targets tighter bounds. The
# input that did it is kept in build/fuzz/findings/<name>/; run the target on that file
# alone to see it again (QUILLABY_FUZZ_LOG=1 shows the log).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/fuzz-options.sh
seconds=20
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*Fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%Fuzz}")
  done
fi

begin=$SECONDS
bash tools/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
echo "fuzz: built in $((SECONDS - begin)) s"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
# Reports name functions and lines through llvm-symbolizer (package llvm-14).
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Fuzzes one target and prints its verdict; a file named after the target in $work/failed
# marks a failure.
fuzz_one() {
  local name=$1
  local program=build/fuzz/fuzz/${name}Fuzz
  if [ ! -x "$program" ]; then
    echo "fuzz: no target $name" >&2
    touch "$work/failed/$name"
    return
  fi
  local corpus=$work/$name
  local findings=build/fuzz/findings/$name
  mkdir -p "$corpus" "$findings"
  cp fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  local log=$work/$name.log
  local status=0
  # The outer time-out only guards against a run that libFuzzer itself cannot stop.
  # shellcheck disable=SC2046 # the target's options are words of their own
  ASAN_OPTIONS="$ASAN_OPTIONS$(fuzz_target_asan_options "$name")" \
    timeout --kill-after=10 $((seconds + 120)) "$program" "$corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 $(fuzz_target_options "$name") \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # A sanitizer report that did not stop the run still fails it.
  if [ "$status" -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|FUZZ_CHECK failed" "$log"; then
    echo "fuzz: $name FAILED (exit $status); its output:"
    tail -n 100 "$log"
    echo "fuzz: the input is kept in $findings/"
    touch "$work/failed/$name"
  else
    echo "fuzz: $name passed ${runs:-0} inputs in ${seconds} s"
  fi
}

# As many targets at once as there are cores (each fuzzes on one thread); once all are done,
# their verdicts are printed in the order of the targets.
mkdir -p "$work/failed"
cores=$(nproc)
start=$SECONDS
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= cores)); do
    wait -n || true
  done
  fuzz_one "$name" >"$work/$name.verdict" 2>&1 &
done
wait
failed=()
for name in "${targets[@]}"; do
  cat "$work/$name.verdict"
  if [ -e "$work/failed/$name" ]; then
    failed+=("$name")
  fi
done
echo "fuzz: ${#targets[@]} targets fuzzed in $((SECONDS - start)) s, $((SECONDS - begin)) s with the build"
if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
