#!/usr/bin/env bash
# The ledger commands as a user meets them: defining a shared plan once,
# reading records, and the refusals (exit 1: no ledger; exit 2: usage).
set -u
bin=$1
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_check.sh"

check "records without a ledger" 1 'no ledger at .*Production.db' "$bin" records --program-folder "$work"
[ -e "$work/Production.db" ] && { echo "FAIL records made a ledger"; failures=$((failures + 1)); }
check "plan defined" 0 'Shared plan LINE-A: KVN24###, numbers 5 to 999' \
  "$bin" --program-folder "$work" plan LINE-A --mask 'KVN24###' --first 5 --last 999
check "plan never redefined" 2 'exists' "$bin" --program-folder "$work" plan LINE-A --mask 'KVN24###' --first 0 --last 9
check "plan past its mask" 2 'does not fit' "$bin" --program-folder "$work" plan LINE-B --mask 'KVN24#' --first 0 --last 99
check "records, empty ledger, table" 0 '0 record\(s\)' "$bin" records --program-folder "$work"
check "records, CSV header" 0 '^started_utc,ended_utc,station' "$bin" records --csv --program-folder "$work"
check "records, JSON" 0 '^\[\]$' "$bin" records --json --program-folder "$work"
check "records, a ledger given" 0 'SQLite ledger .*other.db' "$bin" records --ledger "$work/other.db"
check "records, bad date" 2 'UTC date' "$bin" records --since 2026-13 --program-folder "$work"
check "records, bad status" 2 'status' "$bin" records --status maybe --program-folder "$work"
check "records, JSON and CSV" 2 'excludes' "$bin" records --json --csv --program-folder "$work"
check "records, unreachable server" 1 'PostgreSQL' \
  "$bin" records --ledger "host=$work/nowhere dbname=line connect_timeout=2"
# Without --ledger, records read the ledger the station's runs write to:
# System.ini's [LEDGER] Url, taken from the program folder.
mkdir -p "$work/url"
printf '[LEDGER]\r\nUrl=line.db\r\n' >"$work/url/System.ini"
check "a run writes to [LEDGER] Url" 0 'Success' "$bin" --program-folder "$work/url" --time-scale 0.01 mp
check "records follow [LEDGER] Url" 0 '^16 record\(s\)' "$bin" records --program-folder "$work/url"
[ ! -e "$work/url/Production.db" ] || { echo "FAIL a default ledger appeared beside [LEDGER] Url"; failures=$((failures + 1)); }
exit $((failures > 0))
