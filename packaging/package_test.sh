#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root as dpkg would
# install it (dpkg -x) and runs the programs from there: they must find
# their program folder, signing library and scenario files relative to where
# they are, not to the build.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

start=$(date +%s)
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack could not build the package"; }
debs=("$scratch"/out/vkstation_*.deb)
[ -f "${debs[0]}" ] || fail "no vkstation_*.deb made"
echo "package built in $(($(date +%s) - start)) s: $(basename "${debs[0]}")"

root=$scratch/root
dpkg -x "${debs[0]}" "$root"
usr=$root/usr
for path in bin/vkstation bin/vkstation-gui bin/vk-keygen lib/vkstation/CommonDLL/libRsaSigner.so \
            share/vkstation/scenarios/usb-bridge.json share/man/man1/vkstation.1.gz \
            share/applications/vkstation-gui.desktop share/bash-completion/completions/vkstation; do
  [ -e "$usr/$path" ] || fail "the package has no /usr/$path"
done
# The links in bin are relative, so they hold under any root.
[ "$(readlink "$usr/bin/vkstation")" = ../lib/vkstation/vkstation ] || fail "bin/vkstation is not a relative link"
# The manual page is the program's help.
zcat "$usr/share/man/man1/vkstation.1.gz" | grep -q 'power off' || fail "the manual page lacks the actions"
# The package asks for the libraries the programs link (worked out by dpkg-shlibdeps).
dpkg-deb -f "${debs[0]}" Depends | grep -q libssl || fail "the package does not depend on the crypto library"

version=$("$usr/bin/vkstation" --version) || fail "--version failed"
[ "$version" = V1023A ] || fail "--version printed '$version'"

# A scan of a scenario file the package carries, in the installed program folder.
out=$("$usr/bin/vkstation" --sim "$usr/share/vkstation/scenarios/pcie-nvme.json" scan) ||
  fail "the installed program could not scan"
grep -q 'Scan: PCIe pass, 5 target(s)' <<<"$out" || { echo "$out"; fail "the scan found other targets"; }

# A run that needs the signing library: Clear SMART unlocks every drive with
# a key pair made by the installed vk-keygen in the installed program folder.
folder=$usr/lib/vkstation
"$usr/bin/vk-keygen" "$folder/CommonDLL" >/dev/null || fail "vk-keygen could not make a key pair"
printf '%s\r\n' '[SYSTEM]' 'ShowClearSmart=1' '[MP2]' 'ClearSmart=1' >"$folder/System.ini"
if ! out=$("$usr/bin/vkstation" --sim usb-bridge --time-scale 0.01 mp 2>&1); then
  echo "$out"
  fail "the run with the installed signing library failed"
fi
[ "$(grep -c '^Disk[0-9]* *Success' <<<"$out")" -eq 16 ] || { echo "$out"; fail "not every drive succeeded"; }
echo "the installed programs run from $root"
