#!/usr/bin/env bash
# Fuzzes one target until its fuzzer process has used a given amount of CPU time (user +
# system, read from /proc), not wall time: on a loaded machine a fuzzer may get a quarter
# of a core, and libFuzzer's -max_total_time would then count minutes it never ran.
#   bash tools/fuzz-cpu.sh 600 XMLParser    ten CPU-minutes of XMLParserFuzz
# The target must be built (cmake --build --preset fuzz --target XMLParserFuzz). The
# growing corpus stays in build/fuzz/campaign/<Name>/corpus, so a later run resumes from
# it, and every run adds a line to build/fuzz/campaign/<Name>/runs: CPU seconds, inputs,
# findings. The CPU asked for counts from the last run that found something: after a fix,
# the same command fuzzes the mended code for the whole amount again. A finding (crash,
# leak, an input that runs for more than 10 CPU-seconds, memory blow-up of 2 GB,
# sanitizer report; tools/fuzz-options.sh gives some targets tighter bounds) is kept in
# build/fuzz/findings/<Name>/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/fuzz-options.sh
if [ $# -ne 2 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 CPU-SECONDS NAME" >&2
  exit 2
fi
goal=$1
name=$2
program=build/fuzz/fuzz/${name}Fuzz
if [ ! -x "$program" ]; then
  echo "fuzz-cpu: $program is not built" >&2
  exit 2
fi
campaign=build/fuzz/campaign/$name
findings=build/fuzz/findings/$name
mkdir -p "$campaign/corpus" "$findings"
touch "$campaign/runs"
# Seeds added since the last run join the corpus; files already there are kept.
cp -n fuzz/corpus/"$name"/* "$campaign/corpus/" 2>/dev/null || true

# CPU seconds and inputs of the runs since the last one with a finding.
read -r done_cpu done_runs < <(awk '$3 > 0 { c = 0; r = 0; next } { c += $1; r += $2 }
  END { printf "%d %d\n", c, r }' "$campaign/runs")
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1$(fuzz_target_asan_options "$name")"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
log=$campaign/last.log
ticks=$(getconf CLK_TCK)

# libFuzzer's time-out per input counts wall time too: on a busy machine a fuzzer left
# without a core for a while reports a "timeout" on an input it was not even running.
# An input that, run alone, ends within this many CPU-seconds was such a stall, not a
# hang: it is moved to build/fuzz/campaign/<Name>/stalls/ and the run goes on.
hang_cpu=$(fuzz_target_hang_seconds "$name" 10)
stall() {
  (ulimit -t "$hang_cpu" && nice -n 10 "$program" "$1") >/dev/null 2>&1
}

# What the fuzzer left in the findings folder. Its "slow-unit" files are not findings:
# it writes one for any input that took more than 10 s of wall time, which a busy
# machine makes of quick ones.
artifacts() {
  find "$findings" -maxdepth 1 -type f ! -name 'slow-unit-*' | sort
}

# One run of the fuzzer for at most $1 CPU-seconds; sets cpu, runs and found.
run_once() {
  local before after status pid stat fields new
  before=$(artifacts)
  # shellcheck disable=SC2046 # the target's options are words of their own
  nice -n 10 "$program" "$campaign/corpus" -timeout=60 -rss_limit_mb=2048 \
    $(fuzz_target_options "$name") -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 &
  pid=$!
  cpu=0
  # Fields 14 and 15 of /proc/<pid>/stat: user and system time in clock ticks. The
  # command name (field 2) holds no spaces here, so plain splitting is safe.
  while stat=$(cat /proc/$pid/stat 2>/dev/null); do
    read -r -a fields <<<"$stat"
    [ "${fields[2]}" = Z ] && break
    cpu=$(((fields[13] + fields[14]) / ticks))
    if [ "$cpu" -ge "$1" ]; then
      kill -INT "$pid" 2>/dev/null || true
      break
    fi
    sleep 1
  done
  status=0
  wait "$pid" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ -z "$runs" ]; then
    runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  fi
  runs=${runs:-0}
  after=$(artifacts)
  new=$(comm -13 <(echo "$before") <(echo "$after") | sed '/^$/d')
  found=0
  stalled=0
  if [ -n "$new" ] && ! grep -qv '/timeout-[^/]*$' <<<"$new"; then
    # Only time-outs: keep going if every one of them was a stall.
    stalled=1
    while read -r input; do
      stall "$input" || stalled=0
    done <<<"$new"
    if [ "$stalled" -eq 1 ]; then
      mkdir -p "$campaign/stalls"
      while read -r input; do mv "$input" "$campaign/stalls/"; done <<<"$new"
      return
    fi
  fi
  # 72 is libFuzzer's exit after the interrupt this script sends.
  if [ -n "$new" ] || { [ "$status" -ne 0 ] && [ "$status" -ne 72 ]; } ||
    grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|FUZZ_CHECK failed" "$log"; then
    found=$(sed '/^$/d' <<<"$new" | wc -l)
    [ "$found" -gt 0 ] || found=1
  fi
}

total_cpu=$done_cpu
total_runs=$done_runs
found=0
while [ "$total_cpu" -lt "$goal" ] && [ "$found" -eq 0 ]; do
  run_once $((goal - total_cpu))
  echo "$cpu $runs $found" >>"$campaign/runs"
  if [ "$found" -gt 0 ]; then
    total_cpu=$cpu
    total_runs=$runs
  else
    total_cpu=$((total_cpu + cpu))
    total_runs=$((total_runs + runs))
  fi
done
minutes=$(awk -v s="$total_cpu" 'BEGIN { printf "%.1f", s / 60 }')
echo "fuzz-cpu: $name $minutes CPU-minutes, $total_runs inputs, $found findings"
if [ "$found" -gt 0 ]; then
  echo "fuzz-cpu: $name: see $campaign/last.log and $findings/" >&2
  exit 1
fi
