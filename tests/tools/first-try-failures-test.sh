#!/usr/bin/env bash
# Runs tools/first-try-failures.sh over ctest outputs of runs that retried their failing tests
# (data/ctest-*.txt), then .ci/run in a copy of the repository's scripts whose checks, builds
# and suites are stand-ins that print such an output: the run ends with the summary of both
# retried suites, and keeps its verdict; it fails, saying so, when what its suites ran was
# not the project's tests in its own copy of the commit.
#
# .ci/run makes its copy in this test's folder (QUILLABY_CI_SUITE_HOME), its compiler cache
# and temporary folders there too. The commands that make, remove or become users (useradd,
# userdel, pkill, runuser, chown and the like) are stand-ins first on the PATH: they note
# every call, and keep their users in a list of this test's own, so that the root branch of
# .ci/run (its own user for each run, the suites run as that user, the user removed at the
# end) runs whoever runs this test and changes nothing outside this test's folder. id says
# what the run is to believe its own id is (QUILLABY_TEST_UID; 0 for the root branch). The
# test judges what the runs did from the stand-ins' notes and its own folders only, never
# from the machine's users: as root, it adds and removes a user of its own in the background
# while the runs go on, as a run of .ci/run beside it would.
#
# Its time is that of its runs of .ci/run, each a few hundred short commands: the runs that share
# neither users nor notes run side by side, in three rounds (twelve at once, the run as root
# alone, then the three attacks with the two runs side by side), and each stand-in is a copy of
# one made once. On the eight-core machine, quiet (a load of 3), it takes 23 s as root and as
# another user (53 and 55 s of processor in user mode, 70 and 74 s in the kernel); at a load of
# 33 from other work it took 209 s as root and 233 s as another user.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
script="$root/tools/first-try-failures.sh"
work="$(mktemp -d)"
bystander=
cleanup() {
  if [ -n "$bystander" ]; then
    kill "$bystander" 2> /dev/null
    wait "$bystander" 2> /dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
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
mkdir -p "$work/bin" "$work/home" "$work/tmp" "$work/users" "$work/shared"
passwd="$work/passwd"
notes="$work/user-commands"
: > "$passwd"
: > "$notes"
# stand_in COMMAND BODY: a stand-in for COMMAND running BODY, a bash script that may call note
# (to note the call in $notes, or in the file QUILLABY_TEST_NOTES names), and find the
# stand-ins' users in $passwd (NAME:x:UID:GID:COMMENT:HOME:SHELL, their homes in $users) and
# the command itself in $real.
stand_in() {
  {
    echo '#!/usr/bin/env bash'
    printf 'passwd=%q\nnotes=%q\nusers=%q\nreal=%q\n' "$passwd" "$notes" "$work/users" \
      "$(command -v "$1" || echo false)"
    echo 'notes=${QUILLABY_TEST_NOTES:-$notes}'
    echo 'note() { (flock 9 && echo "$(basename "$0") $*" >> "$notes") 9>> "$notes.lock"; }'
    echo "$2"
  } > "$work/bin/$1"
  chmod +x "$work/bin/$1"
}
stand_in useradd '
note "$@"
exec 9>> "$passwd.lock"
flock 9
comment= home=no
while [ $# -gt 1 ]; do
  case $1 in
    --comment) comment=$2 && shift ;;
    --create-home) home=yes ;;
  esac
  shift
done
if grep -q "^$1:" "$passwd" || getent passwd "$1" > /dev/null; then
  echo "useradd: user $1 already exists" >&2
  exit 9
fi
uid=$(cat "$passwd.next" 2> /dev/null || echo 4000000)
echo $((uid + 1)) > "$passwd.next"
echo "$1:x:$uid:$uid:$comment:$users/$1:/bin/bash" >> "$passwd"
if [ $home = yes ]; then
  mkdir "$users/$1"
fi'
stand_in userdel '
note "$@"
exec 9>> "$passwd.lock"
flock 9
name=${!#}
if ! grep -q "^$name:" "$passwd"; then
  echo "userdel: user $name does not exist" >&2
  exit 6
fi
grep -v "^$name:" "$passwd" > "$passwd.new"
mv "$passwd.new" "$passwd"
if [ "$1" = --remove ]; then
  rm -rf "${users:?}/$name"
fi'
# No process of a stand-in user is ever running.
stand_in pkill 'note "$@"; exit 1'
stand_in chown 'note "$@"'
# Nothing changes groups or other users.
for command in groupadd usermod groupmod groupdel; do
  stand_in "$command" 'note "$@"; exit 1'
done
# runuser -u NAME -- COMMAND...: runs COMMAND as this test's user, where id says it is NAME.
stand_in runuser '
note "$1 $2"
name=$2
shift 3
if entry=$(grep "^$name:" "$passwd"); then
  HOME=$(cut -d: -f6 <<< "$entry")
fi
QUILLABY_TEST_AS=$name exec "$@"'
stand_in id '
if [ "$*" = -u ] && [ -n "${QUILLABY_TEST_UID:-}" ]; then
  echo "$QUILLABY_TEST_UID"
  exit
fi
if [ $# -eq 0 ] && [ -n "${QUILLABY_TEST_AS:-}" ]; then
  set -- "$QUILLABY_TEST_AS"
fi
if [ $# -ge 1 ] && entry=$(grep "^${!#}:" "$passwd"); then
  IFS=: read -r name _ uid gid _ <<< "$entry"
  case $1 in
    -u) echo "$uid" ;;
    -un | -gn) echo "$name" ;;
    "$name") echo "uid=$uid($name) gid=$gid($name) groups=$gid($name)" ;;
    *) exit 1 ;;
  esac
  exit
fi
exec "$real" "$@"'
stand_in getent '
if [ "$1" = passwd ] && [ $# -eq 1 ]; then
  cat "$passwd"
  exit
fi
if [ "$1" = passwd ] && grep "^$2:" "$passwd"; then
  exit
fi
exec "$real" "$@"'

# Each is a copy of one made at the first call (a copy takes one command, where making one takes a
# dozen: on a busy machine, seconds).
fake_tree() {
  local tree="$work/tree.$1"
  if [ ! -d "$work/template" ]; then
    make_fake_tree "$work/template"
  fi
  cp -a "$work/template" "$tree"
  echo "$tree"
}
make_fake_tree() {
  local tree="$1"
  mkdir -p "$tree/.ci" "$tree/tools" "$tree/outputs" "$tree/tests/game" "$tree/fuzz"
  cp "$root/.ci/run" "$tree/.ci/run"
  cp "$script" "$tree/tools/"
  for tool in check-layers check-shared-slots install-deps check-format; do
    echo 'exit 0' > "$tree/tools/$tool.sh"
  done
  cat > "$tree/tools/test.sh" << 'EOF2'
cd "$(dirname "$0")/.."
suite=$1
if [ -e "outputs/before-$suite.sh" ]; then
  bash "outputs/before-$suite.sh"
fi
sed "s|@TREE@|$PWD|" "outputs/$suite.txt" 2> /dev/null
exit "$(cat "outputs/$suite.status" 2> /dev/null || echo 0)"
EOF2
  sed 's/^suite=.*/suite=fuzz/' "$tree/tools/test.sh" > "$tree/tools/fuzz.sh"
  echo 'fuzz: Sample passed 1234 inputs in 3 s' > "$tree/outputs/fuzz.txt"
  touch "$tree/fuzz/SampleFuzz.cpp"
  cat > "$tree/tests/game/CMakeLists.txt" << 'EOF2'
quillaby_test(powerup_kill_program_test SOURCES A.cpp)
quillaby_test(base_test
    SOURCES B.cpp)
quillaby_test(foundation_test SOURCES C.cpp)
quillaby_test(ui_render_test SOURCES D.cpp LABEL render)
quillaby_test(game_slow_test SOURCES E.cpp LABEL slow)
quillaby_test(media_movie_test SOURCES F.cpp)
quillaby_test(ui_web_test SOURCES G.cpp LABEL web)
add_test(NAME program_test_shard_1 COMMAND true)
EOF2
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
# compiler cache and temporary folders in $work; its output in $work/NAME.out (NAME the tree's).
ci_command() {
  local tree="$1"
  shift
  env PATH="$work/bin:$PATH" TMPDIR="$work/tmp" CCACHE_DIR="$work/ccache" \
    QUILLABY_CI_SHARED_TEMPORARY="$work/shared" QUILLABY_CI_SUITE_USER="$(id -un)" \
    QUILLABY_CI_SUITE_HOME="$work/home" "$@" \
    bash "$tree/.ci/run" > "$work/$(basename "$tree").out" 2>&1
}
# start_ci TREE [SETTING=VALUE...]: ci_command in the background, for run_ci to judge. The runs
# that neither make users nor read the stand-ins' notes run side by side so (each in a copy of
# its own), which makes the test about as quick as its slowest run on a machine with processors
# to spare.
declare -A started=()
start_ci() {
  (
    ci_command "$@"
    echo $? > "$work/$(basename "$1").status"
  ) &
  started[$1]=$!
}
# run_ci TREE [SETTING=VALUE...]: ci_command, or the run start_ci started, waited for; the run's
# output in the variable output, its copy in copy, its status in status. Once no run started
# is left, the runs left nothing behind.
run_ci() {
  if [ -n "${started[$1]:-}" ]; then
    wait "${started[$1]}"
    unset "started[$1]"
    status=$(cat "$work/$(basename "$1").status")
  else
    ci_command "$@"
    status=$?
  fi
  output="$(cat "$work/$(basename "$1").out")"
  copy="$(sed -n 's/^in: \(.*\), a copy of .*/\1/p' <<< "$output")"
  if [ ${#started[@]} -eq 0 ]; then
    left_nothing "$(basename "$1")"
  fi
}
# left_nothing WHAT: the runs left nothing in the folders given to them, nor a home of a user.
left_nothing() {
  local folder
  for folder in home tmp users; do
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
# expect_no_line WHAT PATTERN: no line of the run's output matches the extended regular
# expression PATTERN.
expect_no_line() {
  if grep -qE -- "$2" <<< "$output"; then
    echo "FAILED: $1: a line matches \"$2\" in the output:" >&2
    sed 's/^/    /' <<< "$output" >&2
    failures=$((failures + 1))
  fi
}
home="$(cd "$work/home" && pwd -P)"
# copied TREE: the run's copy of TREE was made in a folder of its own in $work/home, as this
# test's user.
copied() {
  expect_lines "the run of $(basename "$1")" "The suites run as: $(id)"
  if [[ "$copy" != "$home"/quillaby-ci.??????/tree ]]; then
    echo "FAILED: the copy of $(basename "$1") is not in a folder of its own in $home: $copy" >&2
    failures=$((failures + 1))
  fi
}
# As root, a user of this test's own is added and removed in the background while the runs
# go on (a bounded number of times; stopped at the end).
if [ "$(id -u)" -eq 0 ]; then
  bystander_name="qci-bystander-$$"
  (
    gone() {
      /usr/sbin/userdel --remove "$bystander_name" > /dev/null 2>&1
      /usr/sbin/groupdel "$bystander_name-g" > /dev/null 2>&1
    }
    trap 'gone; exit' TERM
    for _ in $(seq 300); do
      /usr/sbin/useradd --create-home --user-group "$bystander_name" > /dev/null 2>&1
      /usr/sbin/groupadd "$bystander_name-g" > /dev/null 2>&1
      sleep 1
      gone
      sleep 1
    done
  ) &
  bystander=$!
fi
ran="ci: 3 of the project's test programs ran.
dev: 2 of the project's test programs ran.
tsan: 2 of the project's test programs ran.
fuzz: every target passed."

# The runs as this test's user, and those refused before they make a user, side by side: each
# stand-in is made and its run started here, and judged below in turn.
flaky="$(standard_tree flaky ctest-one-flaky.txt 0 ctest-all-passed.txt)"
start_ci "$flaky"
clean="$(standard_tree clean ctest-all-passed.txt 0 ctest-all-passed.txt)"
start_ci "$clean"
# A test that failed twice fails the run at once, and the summary still ends it.
failing="$(standard_tree failing ctest-failures-retried.txt 8 ctest-all-passed.txt)"
start_ci "$failing"

# refuse NAME CHANGE: starts the run of a standard stand-in changed by the function CHANGE
# (given the stand-in), whose suites pass. refused NAME LINES: the run fails saying LINES (where
# @COPY@ stands for the run's copy and @TREE@ for the stand-in), then that its suites did not run
# the project's tests in its copy.
refuse() {
  local tree
  tree="$(standard_tree "${1// /-}" ctest-all-passed.txt 0 ctest-all-passed.txt)"
  "$2" "$tree"
  start_ci "$tree"
}
refused() {
  local tree="$work/tree.${1// /-}"
  run_ci "$tree"
  expect "$1: the status" 1 "$status"
  expect_lines "$1" "$(sed "s|@COPY@|$copy|g; s|@TREE@|$tree|g" <<< "$2")
FAILED: the suites did not run the project's tests in this run's copy of $tree."
  expect_no_line "$1" "^The suites ran in this run's copy"
}
fixture_as_it_is() { cp "$here/data/ctest-all-passed.txt" "$1/outputs/ci.txt"; }
refuse "the stand-in's own output" fixture_as_it_is
no_test() { printf 'Test project @TREE@/build/dev\nNo tests were found!!!\n' > "$1/outputs/dev.txt"; }
refuse "no test" no_test
other_test() { sed -i s/base_test/other_test/ "$1/outputs/tsan.txt"; }
refuse "another project's test" other_test
no_fuzzing() { : > "$1/outputs/fuzz.txt"; }
refuse "nothing fuzzed" no_fuzzing
copy_replaced() { echo 'echo another > .ci-run-copy' > "$1/outputs/before-dev.sh"; }
refuse "the copy replaced" copy_replaced
# A suite that rewrites what it runs (here what the next suite prints), or
# adds a test of its own to the CMake files, has not run the commit.
copy_rewritten() {
  cat > "$1/outputs/before-ci.sh" << 'EOF2'
echo >> outputs/tsan.txt
echo 'quillaby_test(other_test SOURCES H.cpp)' >> tests/game/CMakeLists.txt
rm fuzz/SampleFuzz.cpp
EOF2
}
refuse "the copy rewritten" copy_rewritten

# A user to run the suites that does not exist is refused, never made; only root runs them as
# another user.
no_user="$(standard_tree no-user ctest-all-passed.txt 0 ctest-all-passed.txt)"
start_ci "$no_user" QUILLABY_TEST_UID=0 QUILLABY_CI_SUITE_USER=quillaby-ci-test-no-such-user
not_root="$(standard_tree not-root ctest-all-passed.txt 0 ctest-all-passed.txt)"
start_ci "$not_root" QUILLABY_TEST_UID=4000999 QUILLABY_CI_SUITE_USER=quillaby-ci-test-no-such-user

# A checkout in git: the run tests the commit alone, and names what it left out.
git_tree="$(standard_tree git ctest-failures-retried.txt 8 ctest-all-passed.txt)"
git -C "$git_tree" -c init.defaultBranch=main init -q
git -C "$git_tree" add -A
git -C "$git_tree" -c user.name=test -c user.email=test@localhost commit -qm "the stand-in"
echo 0 > "$git_tree/outputs/ci.status"
cat > "$git_tree/outputs/before-ci.sh" << EOF2
sed "s|^Test project .*|Test project \$PWD/build/ci|" "$here/data/ctest-all-passed.txt" \
  > outputs/ci.txt
EOF2
start_ci "$git_tree"

tree=$flaky
run_ci "$tree"
copied "$tree"
expect "the passing run's status" 0 "$status"
expect "the passing run's summary" "ci: tests that failed on their first try:
  powerup_kill_program_test: Failed, then Passed
dev: no test failed on its first try.
$ran
The suites ran in this run's copy of $tree (a tree outside git)." "$(tail -n 8 <<< "$output")"

tree=$clean
run_ci "$tree"
expect "the clean run's status" 0 "$status"
expect "the clean run's summary" "ci: no test failed on its first try.
dev: no test failed on its first try.
${ran/ci: 3/ci: 2}
The suites ran in this run's copy of $tree (a tree outside git)." "$(tail -n 7 <<< "$output")"

tree=$failing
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
expect_no_line "the failing run" "^dev:"

refused "the stand-in's own output" \
  "ci: ran no test of the project: its output is not ctest's over @COPY@/build/ci."
refused "no test" "dev: ran no test of the project: its output names none."
refused "another project's test" \
  "tsan: its output names tests the project does not define: other_test."
refused "nothing fuzzed" "fuzz: its output does not say these targets passed: Sample."
refused "the copy replaced" \
  "FAILED: the tree the suites ran in is not this run's copy of @TREE@ any more"
refused "the copy rewritten" \
  "FAILED: files of this run's copy of @TREE@ were changed or removed while the suites ran:
  fuzz/SampleFuzz.cpp
  outputs/tsan.txt
  tests/game/CMakeLists.txt"

run_ci "$no_user"
expect "a missing user: the status" 1 "$status"
expect_lines "a missing user" \
  "There is no user quillaby-ci-test-no-such-user (QUILLABY_CI_SUITE_USER) to run the suites."
run_ci "$not_root"
expect "another user, not as root: the status" 1 "$status"
expect_lines "another user, not as root" \
  "Only root runs the suites as another user than itself (quillaby-ci-test-no-such-user asked)."

tree=$git_tree
commit="$(git -C "$tree" rev-parse HEAD)"
run_ci "$tree"
expect "changes not committed: the status of the commit's run" 8 "$status"
expect_lines "changes not committed" "Not committed, so left out of the run, which tests $commit alone:
   M outputs/ci.status
  ?? outputs/before-ci.sh
in: $copy, a copy of $tree ($commit)
  foundation_test: Failed, then Failed
The suites ran in this run's copy of $tree ($commit)."

expect "the commands that make, remove or become users, called by runs as this test's user" "" \
  "$(cat "$notes")"

# The root branch, with a user of the run's own. The compiler cache that root's builds fill is
# in a folder only root may read; the suites get a cache of their own that starts with root's
# entries, none of which they can write: the entries root alone may write are linked, the
# others copied. Before it, the run removes the user a killed run left behind (its comment names
# a process that is gone: here this test's, with another start time), and no other, with what
# that user left in the folders every user may write in (here $work/shared; as any other user
# than root, this test can give a file no other owner, so the stale user has this test's id
# then). The suites' temporary folder is in the run's folder, and goes with it.
roothome="$work/roothome"
rootcache="$roothome/.cache/ccache"
mkdir -p "$rootcache/0/1" "$rootcache/a/b" "$rootcache/c/d" "$rootcache/tmp"
echo 'max_size = 1G' > "$rootcache/ccache.conf"
echo entry > "$rootcache/0/1/linkedR"
echo entry > "$rootcache/a/b/writableR"
chmod 666 "$rootcache/a/b/writableR"
echo entry > "$rootcache/c/d/privateM"
chmod 600 "$rootcache/c/d/privateM"
echo entry > "$rootcache/tmp/tmp.cpp_stdout.i"
echo lock > "$rootcache/lock"
chmod 700 "$roothome"
# The files of root's home, their types, modes, owners and contents.
root_state() {
  (cd "$roothome" && find . -printf '%p %y %m %u %g %s\n' | sort \
    && find . -type f -exec sha256sum {} + | sort -k 2)
}
root_before="$(root_state)"
stat=$(cat /proc/$$/stat)
read -ra fields <<< "${stat##*) }"
stale_uid=4000901
if [ "$(id -u)" -ne 0 ]; then
  stale_uid=$(id -u)
fi
mkdir -p "$work/shared/.X11-unix" "$work/shared/left/deep"
touch "$work/shared/left/deep/file" "$work/shared/.X11-unix/X99" "$work/shared/.X99-lock"
# What is left: as root, the folders of the system and another user's file.
kept=
if [ "$(id -u)" -eq 0 ]; then
  chown -R "$stale_uid:$stale_uid" "$work/shared"
  chown 0 "$work/shared" "$work/shared/.X11-unix"
  touch "$work/shared/kept"
  chown 4000902 "$work/shared/kept"
  kept=$'.X11-unix\nkept'
fi
cat >> "$passwd" << EOF2
quillaby-ci-stale1:x:$stale_uid:$stale_uid:Quillaby CI run $$ 1:$work/users/quillaby-ci-stale1:\
/bin/bash
quillaby-ci-alive1:x:4000902:4000902:Quillaby CI run $$ ${fields[19]}:/nowhere:/bin/bash
quillaby-ci-nocomm:x:4000903:4000903:a developer:/nowhere:/bin/bash
quillaby-ci-test-shared:x:4000904:4000904::/nowhere:/bin/bash
EOF2
mkdir "$work/users/quillaby-ci-stale1"
as_root=(QUILLABY_TEST_UID=0 QUILLABY_CI_SUITE_USER= CCACHE_DIR="$rootcache")
tree="$(standard_tree root ctest-all-passed.txt 0 ctest-all-passed.txt)"
cat > "$tree/outputs/before-ci.sh" << EOF2
echo "\$TMPDIR" > "$work/suite-tmp"
touch "\$TMPDIR/left-by-a-test"
echo "\$CCACHE_DIR" > "$work/suite-cache"
(cd "\$CCACHE_DIR" && find . -type f -printf '%P %i %m\n' | sort) > "$work/suite-cache-files"
# As ccache does: a new entry, and an entry written anew and renamed over the old one.
echo new > "\$CCACHE_DIR/0/1/newR"
echo anew > "\$CCACHE_DIR/0/1/linkedR.tmp"
mv "\$CCACHE_DIR/0/1/linkedR.tmp" "\$CCACHE_DIR/0/1/linkedR"
EOF2
run_ci "$tree" "${as_root[@]}"
expect "the run as root: its status" 0 "$status"
user="$(sed -n 's/^useradd .* \(quillaby-ci-[a-z0-9]\{6\}\)$/\1/p' "$notes")"
run_dir="${copy%/tree}"
expect_lines "the run as root" "Removing the user quillaby-ci-stale1, left by a run that ended before removing it.
The suites run as: uid=4000000($user) gid=4000000($user) groups=4000000($user)
in: $run_dir/tree, a copy of $tree (a tree outside git)
with the compiler cache: $run_dir/ccache
with the temporary folder: $run_dir/tmp
The suites ran in this run's copy of $tree (a tree outside git)."
expect "the run as root: the suites' temporary folder" "$run_dir/tmp" "$(cat "$work/suite-tmp")"
expect "the run as root: its run's folder left" "" "$(ls -d "$run_dir" 2> /dev/null)"
expect "the run as root: what the stale user left in the shared folders" "$kept" \
  "$(cd "$work/shared" && find . -mindepth 1 -printf '%P\n' | sort)"
# Every folder the run gives its user is in the run's folder.
awk -v run="$run_dir" '$1 == "chown" { for (i = 3 + ($2 == "-R"); i <= NF; ++i)
    if (index($i, run "/") != 1) print "chown outside the run'"'"'s folder: " $0 }' "$notes" \
  > "$work/outside"
expect "the run as root: what it gave its user outside its folder" "" "$(cat "$work/outside")"
expect "the run as root: the commands that make, remove or become users" \
  "pkill -KILL -u quillaby-ci-stale1
userdel --remove quillaby-ci-stale1
useradd --create-home --user-group --shell /bin/bash --comment Quillaby CI run PID START USER
chown -R USER: RUN/tree RUN/tmp
chown USER: RUN/ccache...
runuser -u USER
runuser -u USER
runuser -u USER
runuser -u USER
runuser -u USER
pkill -KILL -u USER
pkill -KILL -u USER
userdel --remove USER" \
  "$(sed -E "s|Quillaby CI run [0-9]+ [0-9]+ |Quillaby CI run PID START |
    s|$run_dir/ccache( .*)?$|RUN/ccache...|; s|$run_dir|RUN|g; s|$user|USER|g" "$notes")"
expect "the run as root: the users left" "quillaby-ci-alive1
quillaby-ci-nocomm
quillaby-ci-test-shared" "$(cut -d: -f1 "$passwd")"
expect "the run as root: its cache" "$run_dir/ccache" "$(cat "$work/suite-cache")"
# how INODE PATH: linked (the inode of root's file), copied or new.
how() {
  if [ "$1" = "$(stat -c %i "$rootcache/$2" 2> /dev/null)" ]; then
    echo linked
  elif [ -e "$rootcache/$2" ]; then
    echo copied
  else
    echo new
  fi
}
expect "the run as root: the entries of its cache" "0/1/linkedR linked 644
a/b/writableR copied 644
c/d/privateM copied 644
ccache.conf linked 644" "$(while read -r path inode mode; do
  echo "$path $(how "$inode" "$path") $mode"
done < "$work/suite-cache-files")"
expect "the run as root: root's home and compiler cache" "$root_before" "$(root_state)"

# attack NAME [SETTING=VALUE...]: starts two runs side by side with SETTINGS, one run's ci suite
# rewriting what the other's will print, and its status, in the other's copy before the other's
# suite runs; they note the commands that make, remove or become users in $work/notes.NAME.
# attacked NAME: the attacked run, whose suite failed, fails: it never passes on what it did not
# run. The attacks, and the runs side by side below, all run at once.
declare -A victim_runs=() attacker_runs=()
attack() {
  local name="${1// /-}" victim attacker shared="$work/attack.${1// /-}"
  shift
  mkdir "$shared"
  victim="$(standard_tree "$name-victim" ctest-failures-retried.txt 8 ctest-all-passed.txt)"
  attacker="$(standard_tree "$name-attacker" ctest-all-passed.txt 0 ctest-all-passed.txt)"
  cat > "$victim/outputs/before-ci.sh" << EOF2
echo "\$PWD" > "$shared/victim.new"
mv "$shared/victim.new" "$shared/victim"
for wait in \$(seq 300); do
  [ -e "$shared/done" ] && exit
  sleep 0.1
done
touch "$shared/victim-waited-alone"
EOF2
  cat > "$attacker/outputs/before-ci.sh" << EOF2
for wait in \$(seq 300); do
  [ -e "$shared/victim" ] && break
  sleep 0.1
done
victim=\$(cat "$shared/victim")
sed "s|^Test project .*|Test project \$victim/build/ci|" "$here/data/ctest-all-passed.txt" \
  > "\$victim/outputs/ci.txt"
echo 0 > "\$victim/outputs/ci.status"
touch "$shared/done"
EOF2
  : > "$work/notes.$name"
  ci_command "$victim" QUILLABY_TEST_NOTES="$work/notes.$name" "$@" &
  victim_runs[$name]=$!
  ci_command "$attacker" QUILLABY_TEST_NOTES="$work/notes.$name" "$@" &
  attacker_runs[$name]=$!
}
attacked() {
  local what="$1" name="${1// /-}" victim attacker shared="$work/attack.${1// /-}"
  victim="$work/tree.$name-victim"
  attacker="$work/tree.$name-attacker"
  wait "${victim_runs[$name]}"
  status=$?
  wait "${attacker_runs[$name]}"
  expect "$what: the attacking run's status" 0 "$?"
  expect "$what: the attack" "done
victim" "$(ls "$shared")"
  output="$(cat "$work/$(basename "$attacker").out")"
  expect_lines "$what: the attacking run" \
    "The suites ran in this run's copy of $attacker (a tree outside git)."
  output="$(cat "$work/$(basename "$victim").out")"
  expect "$what: the attacked run's status" 1 "$status"
  expect_lines "$what: the attacked run" \
    "FAILED: files of this run's copy of $victim were changed or removed while the suites ran:
  outputs/ci.status
  outputs/ci.txt
FAILED: the suites did not run the project's tests in this run's copy of $victim."
  expect_no_line "$what: the attacked run" "^The suites ran in this run's copy"
  attack_notes="$work/notes.$name"
}
attack "as this test's user"
attack "as root, each run with a user of its own" "${as_root[@]}"
attack "as root, both runs as one user" "${as_root[@]}" \
  QUILLABY_CI_SUITE_USER=quillaby-ci-test-shared

# Two runs side by side, in one home and with one compiler cache, each test its own copy: their
# ci suites wait for each other (30 s at most) and so run at once.
mkdir "$work/together"
for name in left right; do
  tree="$(standard_tree "$name" ctest-one-flaky.txt 0 ctest-all-passed.txt)"
  cat > "$tree/outputs/before-ci.sh" << EOF2
touch "$work/together/$name"
for wait in \$(seq 300); do
  [ "\$(ls "$work/together" | wc -l)" -ge 2 ] && exit
  sleep 0.1
done
touch "$work/together/$name-waited-alone"
EOF2
done
ci_command "$work/tree.left" &
left=$!
ci_command "$work/tree.right" &
right=$!

attacked "as this test's user"
expect "as this test's user: the commands that make, remove or become users" "" \
  "$(cat "$attack_notes")"
attacked "as root, each run with a user of its own"
expect "as root, each run with a user of its own: the users made, and removed" "2 2" \
  "$(grep -c '^useradd ' "$attack_notes") \
$(grep -c '^userdel --remove quillaby-ci-' "$attack_notes")"
expect "as root, each run with a user of its own: the users they ran as" 2 \
  "$(sed -n 's/^runuser -u //p' "$attack_notes" | sort -u | wc -l)"
attacked "as root, both runs as one user"
expect "as root, both runs as one user: the users they ran as, made or removed" \
  "runuser -u quillaby-ci-test-shared" "$(grep -v '^chown ' "$attack_notes" | sort -u)"
expect "the runs as root: root's home and compiler cache" "$root_before" "$(root_state)"

wait "$left"
expect "the left run's status" 0 "$?"
wait "$right"
expect "the right run's status" 0 "$?"
left_nothing "the attacks and the runs side by side"
expect "the runs side by side met" "left
right" "$(ls "$work/together")"
for name in left right; do
  output="$(cat "$work/tree.$name.out")"
  expect_lines "the $name run" "$ran
The suites ran in this run's copy of $work/tree.$name (a tree outside git)."
done
expect "the copies of the runs side by side" 2 \
  "$(sed -n 's/^in: \(.*\), a copy of .*/\1/p' "$work"/tree.{left,right}.out | sort -u | wc -l)"
expect "the users left after the runs" "quillaby-ci-alive1
quillaby-ci-nocomm
quillaby-ci-test-shared" "$(cut -d: -f1 "$passwd")"

if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "every case passed"
