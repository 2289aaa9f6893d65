#!/usr/bin/env bash
# The command line as a user meets it: version, help, the default station,
# JSON output and refused scenario files (exit 2, one line naming file and key).
set -u
bin=$1
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_check.sh"

check "version" 0 '^V1023A$' "$bin" --version
check "help names the options" 0 '--sim.*' "$bin" --help
# Runs here take a long count-down: a busy machine (or a sanitizer build) must
# not reach the run's time-out at a hundred times real speed.
mkdir -p "$work/plain"
printf '[SYSTEM]\r\nInitTime=3600\r\n' >"$work/plain/System.ini"
check "default job runs MP on every drive" 0 'Disk16 +Success' "$bin" --time-scale 0.01 --program-folder "$work/plain"
check "scan action" 0 'Scan: PCIe pass' "$bin" --sim pcie-nvme --time-scale 0.01 scan
check "json output" 0 '"targets"' "$bin" --json --time-scale 0.01 scan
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
mkfifo "$work/pipe.json"
check "a pipe is no scenario file" 2 'pipe.json: not a plain file' "$bin" --sim "$work/pipe.json"
for scale in nan inf 1e-300 1e300 0 0.00001 101; do
  check "time scale $scale" 2 'time-scale.*0.0001 to 100' "$bin" --time-scale "$scale" scan
done

# The program folder: it must exist, and one station at a time uses it.
check "missing program folder" 2 "program folder $work/nowhere does not exist" \
  "$bin" --time-scale 0.01 --program-folder "$work/nowhere" scan
check "a file as program folder" 2 "program folder $work/type.json is not a folder" \
  "$bin" --time-scale 0.01 --program-folder "$work/type.json" scan
mkdir -p "$work/held"
printf '[SYSTEM]\r\nInitTime=3600\r\n' >"$work/held/System.ini"
check "a held folder refuses a second station" 2 "program folder $work/held is in use by another station" \
  flock "$work/held" "$bin" --time-scale 0.01 --program-folder "$work/held" mp
check "showing the settings of a held folder" 0 'InitTime' \
  flock "$work/held" "$bin" --program-folder "$work/held" settings
: >"$work/held/System.ini.tmp.99999999.4"
: >"$work/held/Notes.txt.tmp.99999999.4"
check "start-up clears a stale temporary" 0 'Scan: USB bridge pass' \
  "$bin" --time-scale 0.01 --program-folder "$work/held" scan
# A read-only settings file is respected: no serial is handed out from it.
cp "$work/held/System.ini" "$work/held/System.ini.before"
chmod 444 "$work/held/System.ini"
check "a read-only System.ini stops the run" 1 'Disk1 +SN plan save fail!' \
  "$bin" --time-scale 0.01 --program-folder "$work/held" mp
cmp -s "$work/held/System.ini" "$work/held/System.ini.before" ||
  { echo "FAIL the read-only System.ini changed"; failures=$((failures + 1)); }
[ ! -e "$work/held/System.ini.tmp.99999999.4" ] && [ -e "$work/held/Notes.txt.tmp.99999999.4" ] ||
  { echo "FAIL only the stale settings temporary goes"; failures=$((failures + 1)); }

# The scan takes its USB-bridge pass from System.ini.
mkdir -p "$work/folder"
printf '[SYSTEM]\r\nUsbBridgeSupported=0\r\n' >"$work/folder/System.ini"
check "UsbBridgeSupported=0 scans the PCIe pass only" 0 'Scan: PCIe pass, 0 target' \
  "$bin" --time-scale 0.01 --program-folder "$work/folder" scan
check "default station attaches 16 drives" 0 'Scan: USB bridge pass, 16 target' "$bin" --time-scale 0.01 scan

# The MP job as ./run prepares it: the signing library, a key pair made here,
# Clear SMART and Unformat on.
bindir=$(dirname "$bin")
demo="$work/demo"
mkdir -p "$demo/CommonDLL"
ln -s "$bindir/CommonDLL/libRsaSigner.so" "$demo/CommonDLL/libRsaSigner.so"
"$bindir/vk-keygen" "$demo/CommonDLL" >/dev/null
printf '[SYSTEM]\r\nInitTime=3600\r\nShowClearSmart=1\r\nShowUpdatePCIe=1\r\n[MP2]\r\nModelName=KVN CLI\r\nFwRevision=V1023B0\r\n' >"$demo/System.ini"
printf 'SerialIndex=8\r\nBegSN=KVN240000001\r\nEndSN=KVN249999999\r\nMskSN=KVN24#######\r\nClearSmart=1\r\nUnformat=1\r\n' >>"$demo/System.ini"
check "mp with unlock, Clear SMART and Unformat" 0 'Disk16 +Success +KVN240000016 +KVN CLI +V1023B0' \
  "$bin" --time-scale 0.01 --program-folder "$demo" --dump-ls-info "$work/records" mp
check "progress lines" 0 'Disk3 +50%  Clear Smart' "$bin" --time-scale 0.01 --program-folder "$demo" mp
check "json rows" 0 '"row":16.*"status":"Success"' "$bin" --time-scale 0.01 --program-folder "$demo" --json mp
check "the plan went on across runs" 0 'Disk1 +Success +KVN240000049' "$bin" --time-scale 0.01 --program-folder "$demo" mp

# Every record's digest is the SHA-256 of the record with its last 32 bytes zero.
for f in "$work"/records/slot*.bin; do
  want=$( (head -c 992 "$f"; head -c 32 /dev/zero) | sha256sum | cut -d' ' -f1)
  got=$(tail -c 32 "$f" | od -An -tx1 | tr -d ' \n')
  [ "$want" = "$got" ] || { echo "FAIL digest of $f"; failures=$((failures + 1)); }
done
[ "$(ls "$work"/records/slot*.bin | wc -l)" -eq 16 ] || { echo "FAIL 16 records"; failures=$((failures + 1)); }

# A wrong key: the drives stay locked and every row says so.
mkdir -p "$work/wrong/CommonDLL" "$work/other"
cp "$demo/System.ini" "$work/wrong/"
ln -s "$bindir/CommonDLL/libRsaSigner.so" "$work/wrong/CommonDLL/libRsaSigner.so"
"$bindir/vk-keygen" "$work/wrong/CommonDLL" >/dev/null
"$bindir/vk-keygen" "$work/other" >/dev/null
cp "$work/other/private.pem" "$work/wrong/CommonDLL/private.pem"
check "a key the drives do not know" 1 'Disk1 +Security Unlock Fail|Disk1 +SendSignDataForUnlock Fail' \
  "$bin" --time-scale 0.01 --program-folder "$work/wrong" mp

# Barcode input: one scan per line, or the entry is cancelled.
mkdir -p "$work/barcode"
printf '[SYSTEM]\r\nInitTime=3600\r\nShowBarCode=1\r\n[MP2]\r\nEnableBarCode=1\r\n' >"$work/barcode/System.ini"
for i in $(seq 1 16); do printf 'BC%04d\n' "$i"; done >"$work/scans.txt"
check "barcode serials" 0 'Disk16 +Success +BC0016' "$bin" --time-scale 0.01 --program-folder "$work/barcode" --barcodes "$work/scans.txt" mp
# New drives, new labels: the ledger refuses labels already on other drives.
for i in $(seq 1 16); do printf 'BD%04d\n' "$i"; done >"$work/scans2.txt"
check "barcodes from standard input" 0 'Disk2 +Success +BD0002' \
  sh -c "\"$bin\" --time-scale 0.01 --program-folder \"$work/barcode\" --barcodes - mp <\"$work/scans2.txt\""
check "labels already on other drives are refused" 1 'Disk1 +100% +SN already used!' \
  "$bin" --time-scale 0.01 --program-folder "$work/barcode" --barcodes "$work/scans.txt" mp
check "no barcodes cancels the run" 1 'BarCode SN input canceled !!' "$bin" --time-scale 0.01 --program-folder "$work/barcode" mp
check "barcodes while barcode input is off" 2 'barcode input is off' \
  "$bin" --time-scale 0.01 --program-folder "$work/plain" --barcodes "$work/scans.txt" mp
check "missing barcodes file while barcode input is off" 2 'barcode input is off' \
  "$bin" --time-scale 0.01 --program-folder "$work/plain" --barcodes "$work/nosuch.txt" mp
check "missing barcodes file" 2 'cannot read barcodes from .*nosuch.txt' \
  "$bin" --time-scale 0.01 --program-folder "$work/barcode" --barcodes "$work/nosuch.txt" mp
# A source with no end is read only so far: the entry stays unfinished.
check "barcodes from a source with no end" 1 'BarCode SN input canceled !!' \
  "$bin" --time-scale 0.01 --program-folder "$work/barcode" --barcodes /dev/zero mp

# Power: the sequences print the status line as it changes; the drives come back.
check "PCIe power off and on" 0 'Waitting NVMe controller ready' \
  "$bin" --sim pcie-8748-vb516 --time-scale 0.01 --program-folder "$work" power off power on
check "drives found again after a power cycle" 0 'Scan: PCIe pass, 8 target' \
  "$bin" --sim pcie-8748-vb516 --time-scale 0.01 --program-folder "$work" power off power on scan
check "USB power on counts down" 0 'Wait device Power On: 8' "$bin" --time-scale 0.01 --program-folder "$work" power on
check "rescan" 0 'Scan Device' "$bin" --time-scale 0.01 --program-folder "$work" rescan
check "verbose prints the tool's command lines as they run" 0 'debug: .*DevCfgTool\.exe chgproperty' \
  "$bin" --verbose --sim pcie-8748-vb516 --time-scale 0.01 --program-folder "$work" power off
check "verbose prints the slot driver's steps" 0 'debug: slot driver: service started' \
  "$bin" --verbose --sim pcie-8748-vb516 --time-scale 0.01 --program-folder "$work" scan
check "verbose prints failed device requests with their codes" 0 'debug: .*(error|fail).*[0-9]+' \
  "$bin" --verbose --time-scale 0.01 --program-folder "$work" scan
check "power needs on or off" 2 'unknown action' "$bin" --program-folder "$work" power up

# A refused file gives exactly one line.
lines=$("$bin" --sim "$work/unknown.json" 2>&1 | wc -l)
[ "$lines" -eq 1 ] || { echo "FAIL one line: got $lines"; failures=$((failures + 1)); }

exit $((failures > 0))
