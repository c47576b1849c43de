# Sourced by the tests of the checking scripts. The caller sets `script` (the checker) and
# `work` (a temporary folder it removes); failures counts the cases that did not go as expected.
failures=0

# case_ EXPECT FILE LINE: a tree holding only FILE with LINE (and an empty src/base),
# checked; EXPECT is pass or fail.
case_() {
  local expect="$1" file="$2" line="$3" tree result
  tree="$(mktemp -d "$work/tree.XXXXXX")"
  mkdir -p "$tree/src/base" "$(dirname "$tree/$file")"
  printf '%s\n' "$line" > "$tree/$file"
  if bash "$script" "$tree" > "$tree/out" 2>&1; then result=pass; else result=fail; fi
  if [[ "$result" != "$expect" ]]; then
    echo "FAILED: $file with '$line': expected $expect, got $result" >&2
    sed 's/^/    /' "$tree/out" >&2
    failures=$((failures + 1))
  fi
}

# repository_passes WHAT: the checker accepts the repository itself; WHAT says what it found
# otherwise.
repository_passes() {
  if bash "$script" > "$work/repo.out" 2>&1; then :; else
    echo "FAILED: the repository $1:" >&2
    cat "$work/repo.out" >&2
    failures=$((failures + 1))
  fi
}

# finish: the verdict of the whole test.
finish() {
  if ((failures)); then
    echo "$failures case(s) failed" >&2
    exit 1
  fi
  echo "every case passed"
}
