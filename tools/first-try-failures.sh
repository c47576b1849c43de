#!/usr/bin/env bash
# Reads the console output of one ctest run that retries a failing test (--repeat
# until-pass:N) and says which tests failed on their first try, so that a test the retry
# let pass is seen rather than absorbed. ctest prints a result line for every try of a
# test ("3/9 Test #4: name ....***Failed    0.20 sec", its retries without the count); the
# first line of a test's number is its first try. A skipped or disabled test has not
# failed.
#   bash tools/first-try-failures.sh NAME CTEST_OUTPUT
# prints "NAME: no test failed on its first try." or a line per such test under a heading,
# with the result of each try ("flaky_test: Failed, then Passed"); "NAME: no test ran." when
# the output holds no result (the build failed).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 NAME CTEST_OUTPUT" >&2
  exit 2
fi
awk -v suite="$1" '
/^ *([0-9]+\/[0-9]+ +)?Test +#[0-9]+: / {
  line = $0
  sub(/^ *([0-9]+\/[0-9]+ +)?Test +#/, "", line)
  number = line
  sub(/:.*/, "", number)
  sub(/^[0-9]+: /, "", line)
  # The name is padded to the result with a space and dots.
  pad = index(line, " .")
  if (pad == 0)
    next
  name = substr(line, 1, pad - 1)
  result = substr(line, pad + 1)
  sub(/^\.+ */, "", result)
  # The time follows the result right-aligned in six places, so from 100 seconds on
  # nothing parts it from a long result ("***Exception: SegFault501.38 sec").
  sub(/ *[0-9]+\.[0-9]+ sec *$/, "", result)
  sub(/ +$/, "", result)
  # A test killed by a signal that ctest does not name reads "Subprocess aborted***Exception:":
  # a failure, shown as "Exception: Subprocess aborted".
  if (match(result, /\*\*\*Exception:$/) && RSTART > 1)
    result = "***Exception: " substr(result, 1, RSTART - 1)
  failed = result ~ /^\*\*\*/ && result !~ /^\*\*\*(Skipped|Not Run \(Disabled\))/
  sub(/^\*\*\* */, "", result)
  if (!(number in tries)) {
    order[++count] = number
    names[number] = name
    firstFailed[number] = failed
    tries[number] = result
  } else {
    tries[number] = tries[number] ", then " result
  }
}
END {
  listed = 0
  for (i = 1; i <= count; ++i) {
    number = order[i]
    if (!firstFailed[number])
      continue
    if (!listed++)
      print suite ": tests that failed on their first try:"
    print "  " names[number] ": " tries[number]
  }
  if (!count)
    print suite ": no test ran."
  else if (!listed)
    print suite ": no test failed on its first try."
}
' "$2"
