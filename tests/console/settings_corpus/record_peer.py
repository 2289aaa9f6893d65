#!/usr/bin/env python3
"""Records how the platform's own profile calls read every key of the files here.

Usage: record_peer.py ORACLE_EXE > peer_readings.txt
ORACLE_EXE answers "S<TAB>file<TAB>section<TAB>key<TAB>default" lines with GetPrivateProfileStringA
(buffer 2048) as "S <length> [<text>]"; it runs under Wine on this machine. The table it writes is
what the normal suite checks the station's reader against, without Wine.
Output: one line per file and key: file, section, key, then the text with C escapes (\\xNN for
bytes outside printable ASCII, \\\\ for a backslash), or <missing> when the key reads as missing.
"""
import os, re, subprocess, sys

MISSING = "<<missing>>"
SYSTEM = ["InitTime", "DefaultCmdTimeOut", "UsbBridgeSupported", "UsbPowerOnWaitTime", "SN16", "PlxDelay",
          "DisRemoveDriver", "MainFormY", "MainFormX", "NotPaddingSpace", "ShowUpdatePCIe", "ShowBarCode",
          "ShowDonotPoweroff", "ShowClearSmart"]
MP2 = ["ModelName", "FwRevision", "PciVID", "PciDID", "PciSsid", "PciSvid", "NvmeVid", "NvmeSvid", "BegSN", "EndSN",
       "MskSN", "SerialMode", "EnableBarCode", "SerialIndex", "SerialLen", "ClearSmart", "Unformat",
       "EnableDonotPoweroff"]
KEYS = [("SYSTEM", k) for k in SYSTEM] + [("MP2", k) for k in MP2]


def escape(raw):
    out = []
    for b in raw:
        if b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = sorted(f for f in os.listdir(here) if f.endswith(".ini"))
    cmds = ["S\t%s\t%s\t%s\t%s" % ("\\".join(["."] + [name]), sec, key, MISSING) for name in files for sec, key in KEYS]
    env = dict(os.environ, WINEDEBUG="-all")
    out = subprocess.run(["wine", sys.argv[1]], input=("\n".join(cmds) + "\n").encode(), cwd=here, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    lines = [l[:-1] if l.endswith(b"\r") else l for l in out.split(b"\n")][:len(cmds)]
    if len(lines) != len(cmds):
        sys.exit("the oracle answered %d of %d reads" % (len(lines), len(cmds)))
    n = 0
    for name in files:
        for sec, key in KEYS:
            text = re.match(rb"S \d+ \[(.*)\]$", lines[n], re.S).group(1)
            n += 1
            shown = "<missing>" if text == MISSING.encode() else escape(text)
            print("%s\t%s\t%s\t%s" % (name, sec, key, shown))


if __name__ == "__main__":
    main()
