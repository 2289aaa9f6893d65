#!/usr/bin/env bash
# vk-keygen as a user meets it: the pair it writes, the private key's mode,
# no overwrite without --force, key sizes and refused arguments (exit 1).
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # name, condition...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
runs() {  # expected exit code, command...
  local code=$1; shift
  "$@" >/dev/null 2>&1
  [ $? -eq "$code" ]
}
bits() { openssl pkey -in "$1" -noout -text 2>/dev/null | grep -oE '[0-9]+ bit' | head -1; }

expect "no folder refused" runs 1 "$bin"
expect "unknown option refused" runs 1 "$bin" "$work/a" --nonsense
expect "bits too small refused" runs 1 "$bin" "$work/a" --bits 512
expect "bits too big for the signed data refused" runs 1 "$bin" "$work/a" --bits 8192
expect "bits not a number refused" runs 1 "$bin" "$work/a" --bits many
expect "refusals write nothing" test ! -e "$work/a/private.pem"

expect "writes a pair into a new folder" runs 0 "$bin" "$work/keys"
expect "private key is PKCS#8" grep -q -- '-----BEGIN PRIVATE KEY-----' "$work/keys/private.pem"
expect "public key is SubjectPublicKeyInfo" grep -q -- '-----BEGIN PUBLIC KEY-----' "$work/keys/public.pem"
expect "private key readable by its owner only" test "$(stat -c %a "$work/keys/private.pem")" = 600
expect "2048 bits by default" test "$(bits "$work/keys/private.pem")" = "2048 bit"
expect "the public key is the private key's" \
  cmp -s <(openssl pkey -in "$work/keys/private.pem" -pubout) "$work/keys/public.pem"

before=$(sha256sum <"$work/keys/private.pem")
expect "an existing private key is kept" runs 1 "$bin" "$work/keys"
expect "  ... unchanged" test "$(sha256sum <"$work/keys/private.pem")" = "$before"

chmod 644 "$work/keys/private.pem"
expect "--force replaces it" runs 0 "$bin" "$work/keys" --force --bits 3072
expect "  ... with a new key" test "$(sha256sum <"$work/keys/private.pem")" != "$before"
expect "  ... of the size asked" test "$(bits "$work/keys/private.pem")" = "3072 bit"
expect "  ... readable by its owner only" test "$(stat -c %a "$work/keys/private.pem")" = 600

exit $((failures > 0))
