#!/usr/bin/env bash
# The command line as a user meets it: version, help, the default station,
# JSON output and refused scenario files (exit 2, one line naming file and key).
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # name, expected exit code, pattern the output must hold, command...
  local name=$1 code=$2 pattern=$3; shift 3
  local out rc
  out=$("$@" 2>&1); rc=$?
  if [ "$rc" -ne "$code" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc (want $code), output:"; echo "$out" | head -20
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

check "version" 0 '^V1023A$' "$bin" --version
check "help names the options" 0 '--sim.*' "$bin" --help
check "default job scans the station" 0 'Scan: (PCIe|USB bridge) pass' "$bin" --time-scale 0.01
check "scan action" 0 'Scan: PCIe pass' "$bin" --sim pcie-nvme --time-scale 0.01 scan
check "json output" 0 '"targets"' "$bin" --json --time-scale 0.01
check "unknown action" 2 'dance' "$bin" dance
check "unknown option" 2 'vkstation|--nonsense' "$bin" --nonsense
check "bad time scale" 2 'time-scale' "$bin" --time-scale -1
check "missing scenario file" 2 'nosuch.json' "$bin" --sim "$work/nosuch.json"

echo '{ "name": "x", "disks": [ ' >"$work/broken.json"
check "not JSON" 2 "broken.json:[0-9]+" "$bin" --sim "$work/broken.json"
echo '{ "name": "x", "disks": [ { "number": 0, "bus": "nvme", "capacity_blocks": 10, "colour": "red" } ] }' >"$work/unknown.json"
check "unknown key" 2 'unknown.json: disks\[0\]\.colour' "$bin" --sim "$work/unknown.json"
echo '{ "name": "x", "disks": [ { "number": 300, "bus": "nvme", "capacity_blocks": 10 } ] }' >"$work/range.json"
check "out of range" 2 'range.json: disks\[0\]\.number' "$bin" --sim "$work/range.json"
echo '{ "name": 5 }' >"$work/type.json"
check "wrong type" 2 'type.json: name' "$bin" --sim "$work/type.json"

# The scan takes its USB-bridge pass from System.ini.
mkdir -p "$work/folder"
printf '[SYSTEM]\r\nUsbBridgeSupported=0\r\n' >"$work/folder/System.ini"
check "UsbBridgeSupported=0 scans the PCIe pass only" 0 'Scan: PCIe pass, 0 target' \
  "$bin" --time-scale 0.01 --program-folder "$work/folder" scan
check "default station attaches 16 drives" 0 'Scan: USB bridge pass, 16 target' "$bin" --time-scale 0.01 scan

# A refused file gives exactly one line.
lines=$("$bin" --sim "$work/unknown.json" 2>&1 | wc -l)
[ "$lines" -eq 1 ] || { echo "FAIL one line: got $lines"; failures=$((failures + 1)); }

exit $((failures > 0))
