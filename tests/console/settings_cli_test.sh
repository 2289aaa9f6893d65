#!/usr/bin/env bash
# The settings action as an operator runs it: the defaults without a file, the
# file's values with one, and the file left exactly as it was.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # name, pattern the output must hold, command...
  local name=$1 pattern=$2; shift 2
  local out rc
  out=$("$@" 2>&1); rc=$?
  if [ "$rc" -ne 0 ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc, output:"; echo "$out" | head -40
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

check "defaults without a file" 'MskSN +AA############' "$bin" --program-folder "$work" settings
[ ! -e "$work/System.ini" ] || { echo "FAIL settings created System.ini"; failures=$((failures + 1)); }

printf '[SYSTEM]\r\nPlxDelay=100\r\n[MP2]\r\nSerialLen=4\r\nModelName=Line 7\r\n' >"$work/System.ini"
cp "$work/System.ini" "$work/before.ini"
check "file values" 'ModelName +Line 7' "$bin" --program-folder "$work" settings
check "raised delay" 'PlxDelay +3000' "$bin" --program-folder "$work" settings
check "json" '"SerialIndex": 10' "$bin" --program-folder "$work" --json settings
(cd "$work" && check "relative folder" 'ModelName +Line 7' "$bin" --program-folder . settings)
cmp -s "$work/System.ini" "$work/before.ini" || { echo "FAIL settings changed System.ini"; failures=$((failures + 1)); }

# The window's caption and version menu, as start-up makes them.
check "json caption" '"caption": "VK4810 MP2 \(V1023A\)"' "$bin" --program-folder "$work" --json settings
check "json version menu" '"version": "V1023A\(ASPI:545\)\(USB\)"' "$bin" --program-folder "$work" --json settings

# A count-down that cannot be meant: the run's value is the one shown.
mkdir -p "$work/negative"
printf '[SYSTEM]\r\nInitTime=-5\r\nUsbPowerOnWaitTime=4294968\r\n' >"$work/negative/System.ini"
check "negative InitTime shows the default" 'InitTime +120 +s' "$bin" --program-folder "$work/negative" settings
check "long USB wait is bounded" 'UsbPowerOnWaitTime +2147483 +s' "$bin" --program-folder "$work/negative" settings
check "verbose says why" 'debug: .*InitTime=-5' "$bin" --verbose --program-folder "$work/negative" settings

exit $((failures > 0))
