#!/usr/bin/env bash
# The window's picture taken unattended: a dialog that would wait for an
# operator ends it with the dialog's message and a failing exit, never a hang.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
export QT_QPA_PLATFORM=offscreen

check() {  # name, expected exit code, pattern the output must hold, command...
  local name=$1 code=$2 pattern=$3; shift 3
  local out rc
  out=$(timeout 120 "$@" 2>&1); rc=$?
  if [ "$rc" -ne "$code" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc (want $code), output:"; echo "$out" | head -20
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

mkdir -p "$work/plain"
printf '[SYSTEM]\r\nInitTime=3600\r\n' >"$work/plain/System.ini"
check "picture after the scan" 0 '' "$bin" --time-scale 0.01 --program-folder "$work/plain" --screenshot "$work/plain.png"
[ -s "$work/plain.png" ] || { echo "FAIL no picture written"; failures=$((failures + 1)); }

# Clear SMART offered without a signing library: start-up's "Error" message.
mkdir -p "$work/nosigner"
printf '[SYSTEM]\r\nShowClearSmart=1\r\n' >"$work/nosigner/System.ini"
check "start-up message" 1 'dialog opened \(Error\): Open RsaSigner dll file fail!' \
  "$bin" --time-scale 0.01 --program-folder "$work/nosigner" --screenshot "$work/nosigner.png"

# Barcode input on: "Start MP" opens the barcode entry.
mkdir -p "$work/barcode"
printf '[SYSTEM]\r\nInitTime=3600\r\nShowBarCode=1\r\n[MP2]\r\nEnableBarCode=1\r\n' >"$work/barcode/System.ini"
check "barcode entry" 1 'dialog opened \(Barcode Serial Number\)' \
  "$bin" --time-scale 0.01 --program-folder "$work/barcode" --screenshot "$work/barcode.png" --after mp

exit $((failures > 0))
