#!/usr/bin/env bash
# The program as installed: cmake --install into an empty prefix, then the
# installed program and manual page are used as a user would.
# Usage: installed_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
program=$prefix/bin/egyptian
manual=$prefix/share/man/man1/egyptian.1
[ -x "$program" ] || fail "no $program"
[ -f "$manual" ] || fail "no $manual"

[ "$("$program" 4 5)" = $'4/5 = 1/2 + 1/5 + 1/10\nLength: 3\nMax denominator: 10' ] || fail "egyptian 4 5"
[ "$(printf '3 7\nx\n' | "$program" --batch)" = $'3 7\tfound\t3\t28\t4 7 28\nx\tinvalid\t0\t0\t' ] || fail "egyptian --batch"
[ "$("$program" --version)" = "egyptian $version" ] || fail "egyptian --version"

# The manual carries the version, and groff reads it without a warning.
grep -q "egyptian $version" "$manual" || fail "the manual does not carry version $version"
warnings=$(groff -man -ww -z "$manual" 2>&1) || fail "groff: $warnings"
[ -z "$warnings" ] || fail "groff: $warnings"
# Every exit status has its entry.
for status in 0 1 2 3 4 5; do
  grep -qx ".B $status" "$manual" || fail "the manual has no entry for exit status $status"
done
echo "installed program and manual: all checks passed"
