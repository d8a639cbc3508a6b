#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The packaged service of one recorder per module, checked on this machine
# with the system's own tools; exits 77 (skipped, saying why) where a tool is
# missing. scripts/vm-test runs the rule for real, with udevadm test on kernel
# HID modules in its guest.
#
# Usage: module_service_test.sh PART PACKAGING_DIR [RECORDER]
#   unit-name  the udev helper names, for awkward serial numbers, the unit
#              whose instance systemd unescapes to the serial number exactly
#   units      systemd-analyze verify finds nothing to say about the units
#              (RECORDER, the built voltrix-record, stands in for the
#              installed one)
#   rule       udevadm verify finds nothing to say about the rule
set -u
part=$1
packaging=$2
recorder=${3-}
failures=0

skip() {
  echo "SKIPPED: $*"
  exit 77
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs a command; fails on a non-zero exit or on anything it says.
quiet() {
  output=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    fail "$* (exit status $status): $output"
  fi
}

template=voltrix-record-module@.service
[ -f "$packaging/$template" ] || {
  echo "FAIL: no $packaging/$template"
  exit 1
}

case $part in
unit-name)
  command -v systemd-escape >/dev/null || skip "systemd-escape is missing"
  helper=$packaging/voltrix-record-unit
  longest=$(printf '%063d' 7)
  # Blanks, dashes, slashes, a leading dot and dash, a backslash, a dollar,
  # quotes, non-ASCII, and the longest serial number the kernel keeps.
  # shellcheck disable=SC2016 # the dollar is the serial number's own
  for serial in 'AB12' 'A B' '-dash-' 'sl/ash' '/a//b/' 'a/b-c d' '.dot' 'x\y' 'pay$HOME' \
    "it's \"x\"" 'Łódź-1' 'a:b@c%d' "$longest"; do
    line=$(HID_UNIQ=$serial "$helper") || fail "the helper failed on '$serial'"
    unit=${line#VOLTRIX_RECORD_UNIT=}
    [ "$unit" != "$line" ] || {
      fail "the helper printed '$line' for '$serial'"
      continue
    }
    case $unit in
      voltrix-record-module@*.service) ;;
      *) fail "'$unit' for '$serial' is no instance of $template" ;;
    esac
    back=$(systemd-escape --unescape --instance -- "$unit") || fail "systemd-escape cannot read '$unit'"
    [ "$back" = "$serial" ] || fail "'$serial' came back from '$unit' as '$back'"
    # One word: systemd splits SYSTEMD_WANTS at blanks.
    case $unit in
      *[[:space:]\'\"]*) fail "'$unit' holds a blank or a quote" ;;
    esac
  done
  # No serial number, or one too long for a unit name when escaped: no unit.
  for serial in '' "$(printf '%063s' '')"; do
    line=$(HID_UNIQ=$serial "$helper" 2>/dev/null) || fail "the helper failed on '$serial'"
    [ -z "$line" ] || fail "the helper printed '$line' for '$serial'"
  done
  line=$(env -u HID_UNIQ "$helper") || fail "the helper failed without HID_UNIQ"
  [ -z "$line" ] || fail "the helper printed '$line' without HID_UNIQ"
  ;;
units)
  command -v systemd-analyze >/dev/null || skip "systemd-analyze is missing"
  [ -x "$recorder" ] || {
    echo "FAIL: no recorder at '$recorder'"
    exit 1
  }
  dir=$(mktemp -d) || exit 1
  trap 'rm -rf "$dir"' EXIT
  for unit in "$template" voltrix-record@.service; do
    sed "s#/usr/bin/voltrix-record#$recorder#g" "$packaging/$unit" >"$dir/$unit"
  done
  grep -q "^ExecStart=$recorder " "$dir/$template" || fail "$template does not start /usr/bin/voltrix-record"
  # An instance of an awkward serial number, loaded through the template.
  # shellcheck disable=SC2016 # the dollar is the serial number's own
  quiet systemd-analyze verify --man=no "$dir/$(systemd-escape --template="$template" -- 'A B/c-d$x')"
  quiet systemd-analyze verify --man=no "$dir/voltrix-record@operator.service"
  ;;
rule)
  command -v udevadm >/dev/null || skip "udevadm is missing here; scripts/vm-test runs the rule with udevadm test"
  udevadm verify --help >/dev/null 2>&1 ||
    skip "this udevadm has no verify (systemd 253 or later); scripts/vm-test runs the rule with udevadm test"
  quiet udevadm verify "$packaging/70-voltrix.rules"
  ;;
*)
  echo "FAIL: no part '$part'"
  exit 1
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: $part"
