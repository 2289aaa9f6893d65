#!/usr/bin/env bash
# The bash completion of vkstation, as bash calls it: the words offered for a
# command line being typed, with the cursor at its end.
#   completion_test.sh VKSTATION COMPLETION_SCRIPT
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir station1 out
touch my-station.json notes.txt
# shellcheck source=/dev/null
source "$script"

# The sorted words offered for LINE typed after PROGRAM.
offered() {
  local program=$1 line=$2
  read -r -a COMP_WORDS <<<"$program $line"
  [[ $line == *" " || -z $line ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _vkstation
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
expect() {
  local program=$1 line=$2 want=$3 got
  got=$(offered "$program" "$line")
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$line': offered '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

# line typed                       words offered
expect "$bin" ""                     "mp power rescan scan settings"
expect "$bin" "sc"                   "scan"
expect "$bin" "power "               "off on"
expect "$bin" "--json power o"       "off on"
expect "$bin" "--s"                  "--sim --sim-identity-log"
expect "$bin" "--ve"                 "--verbose --version"
expect "$bin" "--sim pcie-8"         "pcie-8618 pcie-8732 pcie-8748-vb516 pcie-8748-vb517"
expect "$bin" "--sim my"             "my-station.json"
expect "$bin" "--program-folder "    "out station1"
expect "$bin" "--dump-ls-info st"    "station1"
expect "$bin" "--barcodes n"         "notes.txt"
expect "$bin" "--barcodes -"         "-"

# Options and actions come from the program's own --help: one that gains an
# option or an action is completed without any change to the script.
cat >newer <<'HELP'
#!/bin/sh
cat <<'TEXT'
Actions:
  mp         press "Start MP"
  records    show the records
The station is simulated (built-in stations: alpha, beta).
Options:
  -h,--help                   Print this help message and exit
  --ledger TEXT               The ledger
TEXT
HELP
chmod +x newer
expect "$work/newer" ""              "mp records"
expect "$work/newer" "--"            "--help --ledger"
expect "$work/newer" "--sim "        "alpha beta my-station.json out station1"
# A program that cannot be run offers no words, and completing does not fail.
expect "$work/missing" "--s"         ""

[ "$failures" -eq 0 ] && echo "completion offers the expected words"
exit $((failures > 0))
