#!/usr/bin/env bash
# Runs tools/first-try-failures.sh over ctest outputs of runs that retried their failing tests
# (data/ctest-*.txt), then .ci/run in a copy of the repository's scripts whose checks, builds
# and suites are stand-ins that print such an output: the run ends with the summary of both
# retried suites, and keeps its verdict.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
script="$root/tools/first-try-failures.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# expect WHAT EXPECTED ACTUAL
expect() {
  if [[ "$3" != "$2" ]]; then
    echo "FAILED: $1" >&2
    echo "  expected:" >&2
    sed 's/^/    /' <<< "$2" >&2
    echo "  got:" >&2
    sed 's/^/    /' <<< "$3" >&2
    failures=$((failures + 1))
  fi
}

expect "one test passing on its retry" \
  "ci: tests that failed on their first try:
  powerup_kill_program_test: Failed, then Passed" \
  "$(bash "$script" ci "$here/data/ctest-one-flaky.txt")"

# Failures of every kind, each retried once; skipped and disabled tests have not failed.
expect "a run whose failures were retried" \
  "dev: tests that failed on their first try:
  powerup_kill_program_test: Failed, then Passed
  foundation_test: Failed, then Failed
  ui_render_test: Exception: SegFault, then Exception: SegFault
  game_slow_test: Timeout, then Timeout" \
  "$(bash "$script" dev "$here/data/ctest-failures-retried.txt")"

expect "a run without a failure" "ci: no test failed on its first try." \
  "$(bash "$script" ci "$here/data/ctest-all-passed.txt")"

printf 'FAILED: src/game/CMakeFiles/game.dir/Salon.cpp.o\nninja: build stopped.\n' \
  > "$work/build-failed.txt"
expect "a build that failed" "ci: no test ran." "$(bash "$script" ci "$work/build-failed.txt")"

# .ci/run with stand-ins: every tool passes; tools/test.sh prints the output and ends with
# the status kept for its preset.
fake_tree() {
  local tree="$work/tree.$1"
  mkdir -p "$tree/.ci" "$tree/tools" "$tree/outputs"
  cp "$root/.ci/run" "$tree/.ci/run"
  cp "$script" "$tree/tools/"
  for tool in check-layers check-shared-slots install-deps check-format fuzz; do
    echo 'exit 0' > "$tree/tools/$tool.sh"
  done
  cat > "$tree/tools/test.sh" << 'EOF'
outputs="$(dirname "$0")/../outputs"
cat "$outputs/$1.txt" 2> /dev/null
exit "$(cat "$outputs/$1.status" 2> /dev/null || echo 0)"
EOF
  echo "$tree"
}
# run_ci NAME CI_OUTPUT CI_STATUS DEV_OUTPUT: the last lines of the run's output, and its
# status in the variable status.
run_ci() {
  local tree
  tree="$(fake_tree "$1")"
  cp "$here/data/$2" "$tree/outputs/ci.txt"
  echo "$3" > "$tree/outputs/ci.status"
  cp "$here/data/$4" "$tree/outputs/dev.txt"
  CCACHE_DIR="$work/ccache" bash "$tree/.ci/run" > "$tree/out" 2>&1
  status=$?
  output="$(cat "$tree/out")"
}

run_ci flaky ctest-one-flaky.txt 0 ctest-all-passed.txt
expect "the passing run's status" 0 "$status"
expect "the passing run's summary" "ci: tests that failed on their first try:
  powerup_kill_program_test: Failed, then Passed
dev: no test failed on its first try." "$(tail -n 3 <<< "$output")"

run_ci clean ctest-all-passed.txt 0 ctest-all-passed.txt
expect "the clean run's summary" "ci: no test failed on its first try.
dev: no test failed on its first try." "$(tail -n 2 <<< "$output")"

# A test that failed twice fails the run at once, and the summary still ends it.
run_ci failing ctest-failures-retried.txt 8 ctest-all-passed.txt
expect "the failing run's status" 8 "$status"
expect "the failing run's summary" "
ci: tests that failed on their first try:
  powerup_kill_program_test: Failed, then Passed
  foundation_test: Failed, then Failed
  ui_render_test: Exception: SegFault, then Exception: SegFault
  game_slow_test: Timeout, then Timeout" "$(tail -n 6 <<< "$output")"
if grep -q "^dev:" <<< "$output"; then
  echo "FAILED: the dev suite ran after the ci suite failed" >&2
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "every case passed"
