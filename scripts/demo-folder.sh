#!/usr/bin/env bash
# Prepares the demo program folder the command line runs in by default:
# a System.ini that offers the PCI-ID group, Clear SMART, Unformat and
# "Don't power off" (written once; the station keeps it current), the
# signing library the build made, and a key pair generated here.
#   scripts/demo-folder.sh BUILD_DIR      (prints the folder)
set -euo pipefail
build=$(cd "$1" && pwd)
demo="$build/demo"
mkdir -p "$demo/CommonDLL"
ln -sfn "$build/app/CommonDLL/libRsaSigner.so" "$demo/CommonDLL/libRsaSigner.so"
if [ ! -f "$demo/CommonDLL/private.pem" ]; then
  "$build/app/vk-keygen" "$demo/CommonDLL" >/dev/null
fi
if [ ! -f "$demo/System.ini" ]; then
  printf '%s\r\n' \
    '[SYSTEM]' \
    'InitTime=120' \
    'DefaultCmdTimeOut=5' \
    'UsbBridgeSupported=1' \
    'ShowUpdatePCIe=1' \
    'ShowClearSmart=1' \
    'ShowDonotPoweroff=1' \
    '[MP2]' \
    'ModelName=KVN VK4810 512GB' \
    'FwRevision=V1023B0' \
    'PciVID=F1A7' \
    'PciDID=4810' \
    'PciSvid=F1A7' \
    'PciSsid=0512' \
    'SerialMode=0' \
    'SerialIndex=8' \
    'BegSN=KVN240000001' \
    'EndSN=KVN249999999' \
    'MskSN=KVN24#######' \
    'ClearSmart=1' \
    'Unformat=1' \
    'EnableDonotPoweroff=1' >"$demo/System.ini"
fi
echo "$demo"
