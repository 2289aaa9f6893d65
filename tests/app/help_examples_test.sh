#!/usr/bin/env bash
# Every example of README's "Using it" block (./run PROGRAM-OPTIONS) is one of
# the examples `vkstation --help` shows, so the two never drift apart.
#   help_examples_test.sh VKSTATION README
set -euo pipefail
bin=$1
readme=$2
# The command of an example line: what comes before its comment (a '#' after
# a blank; a mask's '#' is part of the command), blanks squeezed.
command_of() { sed -e 's/[[:space:]]\+#.*$//' -e 's/[[:space:]]\+/ /g' -e 's/^ //' -e 's/ $//'; }

help=$("$bin" --help | grep '^  vkstation' | command_of)
# The first code block after README's "## Using it".
examples=$(awk '/^## Using it/ { section = 1 } section && /^```/ { if (block) exit; block = 1; next } block' "$readme" |
           grep '^\./run ' | sed 's|^\./run|vkstation|' | command_of)
[ -n "$examples" ] || { echo "FAIL: no examples found in $readme"; exit 1; }
[ -n "$help" ] || { echo "FAIL: --help shows no examples"; exit 1; }

failures=0
while IFS= read -r example; do
  [ "$example" = "vkstation --help" ] && continue   # README's pointer to the help itself
  if ! grep -qxF -- "$example" <<<"$help"; then
    echo "FAIL: README example not in --help: $example"
    failures=$((failures + 1))
  fi
done <<<"$examples"
# And the other way round: the help shows nothing README does not.
while IFS= read -r example; do
  if ! grep -qxF -- "$example" <<<"$examples"; then
    echo "FAIL: --help example not in README: $example"
    failures=$((failures + 1))
  fi
done <<<"$help"
[ "$failures" -eq 0 ] && echo "every README example is in --help and back"
exit $((failures > 0))
