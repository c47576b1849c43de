#!/usr/bin/env bash
# Runs tools/first-try-failures.sh over ctest outputs of runs that retried their failing tests
# (data/ctest-*.txt), then .ci/run in a copy of the repository's scripts whose checks, builds
# and suites are stand-ins that print such an output: the run ends with the summary of both
# retried suites, and keeps its verdict; it fails, saying so, when what its suites ran was
# not the project's tests in its own copy of the checkout.
#
# Whoever runs this test (root too), .ci/run runs its suites as that same user
# (QUILLABY_CI_SUITE_USER) in a copy it makes in this test's folder (QUILLABY_CI_SUITE_HOME),
# its compiler cache and temporary folders there too: it never makes a user nor reaches a
# path outside that folder. The commands that change the machine's users are stand-ins first
# on the PATH that note the call and fail, so a run that reached one changes nothing and fails
# this test, which also checks that /etc/passwd and /etc/group are as they were.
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

# From 100 seconds on ctest glues the time to a long result.
expect "results of long tests" \
  "ci: tests that failed on their first try:
  ui_render_test: Exception: SegFault, then Passed
  foundation_test: Failed  Error regular expression found in output. Regex=[ERROR], then Passed
  game_slow_test: Timeout, then Timeout" \
  "$(bash "$script" ci "$here/data/ctest-long-results.txt")"

# A test killed by a signal ctest does not name has failed, whatever its time.
expect "a test aborted" \
  "ci: tests that failed on their first try:
  game_slow_test: Exception: Subprocess aborted, then Exception: Subprocess aborted" \
  "$(bash "$script" ci "$here/data/ctest-aborted.txt")"

expect "a run without a failure" "ci: no test failed on its first try." \
  "$(bash "$script" ci "$here/data/ctest-all-passed.txt")"

printf 'FAILED: src/game/CMakeFiles/game.dir/Salon.cpp.o\nninja: build stopped.\n' \
  > "$work/build-failed.txt"
expect "a build that failed" "ci: no test ran." "$(bash "$script" ci "$work/build-failed.txt")"

# .ci/run with stand-ins: every tool passes; tools/test.sh and tools/fuzz.sh print the output
# kept for their suite (where "@TREE@" stands for the tree they run in), after running the
# suite's outputs/before-SUITE.sh if there is one, and end with the status kept for it. The
# stand-in's CMake files define the tests of the outputs in data/; its one fuzz target is
# Sample.
users_before="$(cat /etc/passwd /etc/group)"
mkdir -p "$work/bin" "$work/home" "$work/tmp"
for command in useradd groupadd usermod groupmod userdel groupdel runuser; do
  printf 'echo "%s $*" >> "%s/forbidden"\nexit 1\n' "$command" "$work" > "$work/bin/$command"
  chmod +x "$work/bin/$command"
done
fake_tree() {
  local tree="$work/tree.$1"
  mkdir -p "$tree/.ci" "$tree/tools" "$tree/outputs" "$tree/tests/game" "$tree/fuzz"
  cp "$root/.ci/run" "$tree/.ci/run"
  cp "$script" "$tree/tools/"
  for tool in check-layers check-shared-slots install-deps check-format; do
    echo 'exit 0' > "$tree/tools/$tool.sh"
  done
  cat > "$tree/tools/test.sh" << 'EOF'
cd "$(dirname "$0")/.."
suite=$1
if [ -e "outputs/before-$suite.sh" ]; then
  bash "outputs/before-$suite.sh"
fi
sed "s|@TREE@|$PWD|" "outputs/$suite.txt" 2> /dev/null
exit "$(cat "outputs/$suite.status" 2> /dev/null || echo 0)"
EOF
  sed 's/^suite=.*/suite=fuzz/' "$tree/tools/test.sh" > "$tree/tools/fuzz.sh"
  echo 'fuzz: Sample passed 1234 inputs in 3 s' > "$tree/outputs/fuzz.txt"
  touch "$tree/fuzz/SampleFuzz.cpp"
  cat > "$tree/tests/game/CMakeLists.txt" << 'EOF'
quillaby_test(powerup_kill_program_test SOURCES A.cpp)
quillaby_test(base_test
    SOURCES B.cpp)
quillaby_test(foundation_test SOURCES C.cpp)
quillaby_test(ui_render_test SOURCES D.cpp LABEL render)
quillaby_test(game_slow_test SOURCES E.cpp LABEL slow)
quillaby_test(media_movie_test SOURCES F.cpp)
quillaby_test(ui_web_test SOURCES G.cpp LABEL web)
add_test(NAME program_test_shard_1 COMMAND true)
EOF
  echo "$tree"
}
# suite_output TREE SUITE FIXTURE [STATUS]: the stand-in's suite prints the ctest output FIXTURE
# of data/, over the build tree of SUITE in the tree it runs in, and ends with STATUS.
suite_output() {
  sed "s|^Test project .*|Test project @TREE@/build/$2|" "$here/data/$3" > "$1/outputs/$2.txt"
  echo "${4:-0}" > "$1/outputs/$2.status"
}
# standard_tree NAME CI_OUTPUT CI_STATUS DEV_OUTPUT: a stand-in whose other suites pass.
standard_tree() {
  local tree
  tree="$(fake_tree "$1")"
  suite_output "$tree" ci "$2" "$3"
  suite_output "$tree" dev "$4"
  suite_output "$tree" tsan ctest-all-passed.txt
  echo "$tree"
}
# ci_command TREE [SETTING=VALUE...]: runs the tree's .ci/run as this test's user, with its copy,
# compiler cache and temporary folders in $work; its output in TREE/out.
ci_command() {
  local tree="$1"
  shift
  env PATH="$work/bin:$PATH" TMPDIR="$work/tmp" CCACHE_DIR="$work/ccache" \
    QUILLABY_CI_SUITE_USER="$(id -un)" QUILLABY_CI_SUITE_HOME="$work/home" "$@" \
    bash "$tree/.ci/run" > "$tree/out" 2>&1
}
# run_ci TREE [SETTING=VALUE...]: ci_command; the run's output in the variable output, its copy
# in copy, its status in status.
run_ci() {
  ci_command "$@"
  status=$?
  output="$(cat "$1/out")"
  copy="$(sed -n 's/^in: \(.*\), a copy of .*/\1/p' <<< "$output")"
  left_nothing "$(basename "$1")"
}
# left_nothing WHAT: the runs left nothing in the folders given to them.
left_nothing() {
  local folder
  for folder in home tmp; do
    if [ -n "$(ls -A "$work/$folder")" ]; then
      echo "FAILED: $1 left in $work/$folder: $(ls -A "$work/$folder")" >&2
      rm -rf "${work:?}/$folder/"*
      failures=$((failures + 1))
    fi
  done
}
# expect_lines WHAT LINES: each of LINES is a line of the run's output.
expect_lines() {
  local line
  while IFS= read -r line; do
    if ! grep -qxF -- "$line" <<< "$output"; then
      echo "FAILED: $1: no line \"$line\" in the output:" >&2
      sed 's/^/    /' <<< "$output" >&2
      failures=$((failures + 1))
      return
    fi
  done <<< "$2"
}
home="$(cd "$work/home" && pwd -P)"
# copied TREE: the run's copy of TREE was made in $work/home, as this test's user.
copied() {
  expect_lines "the run of $(basename "$1")" "The suites run as: $(id)"
  expect "the copy of $(basename "$1")" "$home/quillaby-ci." "${copy%.*}."
}
ran="ci: 3 of the project's test programs ran.
dev: 2 of the project's test programs ran.
tsan: 2 of the project's test programs ran.
fuzz: every target passed."

tree="$(standard_tree flaky ctest-one-flaky.txt 0 ctest-all-passed.txt)"
run_ci "$tree"
copied "$tree"
expect "the passing run's status" 0 "$status"
expect "the passing run's summary" "ci: tests that failed on their first try:
  powerup_kill_program_test: Failed, then Passed
dev: no test failed on its first try.
$ran
The suites ran in this run's copy of $tree (a tree outside git)." "$(tail -n 8 <<< "$output")"

tree="$(standard_tree clean ctest-all-passed.txt 0 ctest-all-passed.txt)"
run_ci "$tree"
expect "the clean run's status" 0 "$status"
expect "the clean run's summary" "ci: no test failed on its first try.
dev: no test failed on its first try.
${ran/ci: 3/ci: 2}
The suites ran in this run's copy of $tree (a tree outside git)." "$(tail -n 7 <<< "$output")"

# A test that failed twice fails the run at once, and the summary still ends it.
tree="$(standard_tree failing ctest-failures-retried.txt 8 ctest-all-passed.txt)"
run_ci "$tree"
expect "the failing run's status" 8 "$status"
expect "the failing run's summary" "
ci: tests that failed on their first try:
  powerup_kill_program_test: Failed, then Passed
  foundation_test: Failed, then Failed
  ui_render_test: Exception: SegFault, then Exception: SegFault
  game_slow_test: Timeout, then Timeout
ci: 8 of the project's test programs ran.
The suites ran in this run's copy of $tree (a tree outside git)." "$(tail -n 8 <<< "$output")"
if grep -q "^dev:" <<< "$output"; then
  echo "FAILED: the dev suite ran after the ci suite failed" >&2
  failures=$((failures + 1))
fi

# refused NAME CHANGE LINE: a standard stand-in changed by the function CHANGE (given the
# stand-in) runs suites that pass, and the run fails saying LINE (where @COPY@ stands for the
# run's copy and @TREE@ for the stand-in), then that its suites did not run the project's tests
# in its copy.
refused() {
  local tree
  tree="$(standard_tree "${1// /-}" ctest-all-passed.txt 0 ctest-all-passed.txt)"
  "$2" "$tree"
  run_ci "$tree"
  expect "$1: the status" 1 "$status"
  expect_lines "$1" "$(sed "s|@COPY@|$copy|g; s|@TREE@|$tree|g" <<< "$3")
FAILED: the suites did not run the project's tests in this run's copy of $tree."
}
fixture_as_it_is() { cp "$here/data/ctest-all-passed.txt" "$1/outputs/ci.txt"; }
refused "the stand-in's own output" fixture_as_it_is \
  "ci: ran no test of the project: its output is not ctest's over @COPY@/build/ci."
no_test() { printf 'Test project @TREE@/build/dev\nNo tests were found!!!\n' > "$1/outputs/dev.txt"; }
refused "no test" no_test "dev: ran no test of the project: its output names none."
other_test() { sed -i s/base_test/other_test/ "$1/outputs/tsan.txt"; }
refused "another project's test" other_test \
  "tsan: its output names tests the project does not define: other_test."
no_fuzzing() { : > "$1/outputs/fuzz.txt"; }
refused "nothing fuzzed" no_fuzzing "fuzz: its output does not say these targets passed: Sample."
copy_replaced() { echo 'echo another > .ci-run-copy' > "$1/outputs/before-dev.sh"; }
refused "the copy replaced" copy_replaced \
  "FAILED: the tree the suites ran in is not this run's copy of @TREE@ any more"

# A user to run the suites that does not exist is refused, never made.
tree="$(standard_tree no-user ctest-all-passed.txt 0 ctest-all-passed.txt)"
run_ci "$tree" QUILLABY_CI_SUITE_USER=quillaby-ci-test-no-such-user
expect "a missing user: the status" 1 "$status"
if [ "$(id -u)" -eq 0 ]; then
  expect_lines "a missing user" \
    "There is no user quillaby-ci-test-no-such-user (QUILLABY_CI_SUITE_USER) to run the suites."
else
  expect_lines "a missing user" \
    "Only root runs the suites as another user than itself (quillaby-ci-test-no-such-user asked)."
fi

# Two runs side by side, in one home and with one compiler cache, each test its own copy: their
# ci suites wait for each other (30 s at most) and so run at once.
mkdir "$work/together"
for name in left right; do
  tree="$(standard_tree "$name" ctest-one-flaky.txt 0 ctest-all-passed.txt)"
  cat > "$tree/outputs/before-ci.sh" << EOF
touch "$work/together/$name"
for wait in \$(seq 300); do
  [ "\$(ls "$work/together" | wc -l)" -ge 2 ] && exit
  sleep 0.1
done
touch "$work/together/$name-waited-alone"
EOF
done
ci_command "$work/tree.left" &
left=$!
ci_command "$work/tree.right" &
right=$!
wait "$left"
expect "the left run's status" 0 "$?"
wait "$right"
expect "the right run's status" 0 "$?"
left_nothing "the runs side by side"
expect "the runs side by side met" "left
right" "$(ls "$work/together")"
for name in left right; do
  output="$(cat "$work/tree.$name/out")"
  expect_lines "the $name run" "$ran
The suites ran in this run's copy of $work/tree.$name (a tree outside git)."
done
expect "the copies of the runs side by side" 2 \
  "$(sed -n 's/^in: \(.*\), a copy of .*/\1/p' "$work"/tree.{left,right}/out | sort -u | wc -l)"

expect "the commands that change the machine's users, called" "" "$(cat "$work/forbidden" 2> /dev/null)"
# (A program beside this test that changes them fails it too: the difference says what changed.)
if [[ "$(cat /etc/passwd /etc/group)" != "$users_before" ]]; then
  echo "FAILED: /etc/passwd or /etc/group changed while this test ran:" >&2
  diff <(echo "$users_before") <(cat /etc/passwd /etc/group) | sed 's/^/    /' >&2
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "every case passed"
