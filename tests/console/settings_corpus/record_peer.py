#!/usr/bin/env python3
"""Records how the platform's own profile calls read every key of the files here.

Usage: record_peer.py ORACLE_EXE > peer_readings.txt
       record_peer.py --after-writes ORACLE_EXE > peer_after_writes.txt
         (each file first gets WRITES below through WritePrivateProfileStringA, as a save does)
ORACLE_EXE answers "S<TAB>file<TAB>section<TAB>key<TAB>default" lines with GetPrivateProfileStringA
(buffer 2048) as "S <length> [<text>]"; it runs under Wine on this machine. The table it writes is
what the normal suite checks the station's reader against, without Wine.
Output: one line per file and key: file, section, key, then the text with C escapes (\\xNN for
bytes outside printable ASCII, \\\\ for a backslash), or <missing> when the key reads as missing.
"""
import os, re, shutil, subprocess, sys, tempfile

MISSING = "<<missing>>"
SYSTEM = ["InitTime", "DefaultCmdTimeOut", "UsbBridgeSupported", "UsbPowerOnWaitTime", "SN16", "PlxDelay",
          "DisRemoveDriver", "MainFormY", "MainFormX", "NotPaddingSpace", "ShowUpdatePCIe", "ShowBarCode",
          "ShowDonotPoweroff", "ShowClearSmart"]
MP2 = ["ModelName", "FwRevision", "PciVID", "PciDID", "PciSsid", "PciSvid", "NvmeVid", "NvmeSvid", "BegSN", "EndSN",
       "MskSN", "SerialMode", "EnableBarCode", "SerialIndex", "SerialLen", "ClearSmart", "Unformat",
       "EnableDonotPoweroff"]
KEYS = [("SYSTEM", k) for k in SYSTEM] + [("MP2", k) for k in MP2]
# What a start-up and a save write, in order; None deletes the key.
WRITES = [("MP2", "SerialLen", None), ("MP2", "SerialIndex", "8"), ("MP2", "ModelName", "KVN NEW"),
          ("MP2", "FwRevision", "FW99"), ("MP2", "PciVID", "ABCD"), ("MP2", "PciDID", "0042"),
          ("MP2", "PciSvid", "F1A7"), ("MP2", "PciSsid", "4810"), ("MP2", "NvmeVid", "F1A7"), ("MP2", "NvmeSvid", "F1A7"),
          ("MP2", "SerialMode", "0"), ("MP2", "BegSN", "KV0000000124"), ("MP2", "EndSN", "KV0000009999"),
          ("MP2", "MskSN", "KV##########"), ("SYSTEM", "MainFormX", "12"), ("SYSTEM", "MainFormY", "-3"),
          ("MP2", "ClearSmart", "1")]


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


def oracle(exe, cmds, cwd):
    env = dict(os.environ, WINEDEBUG="-all")
    return subprocess.run(["wine", exe], input=("\n".join(cmds) + "\n").encode(), cwd=cwd, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    after_writes = sys.argv[1] == "--after-writes"
    exe = os.path.abspath(sys.argv[-1])
    files = sorted(f for f in os.listdir(here) if f.endswith(".ini"))
    work = here
    if after_writes:
        work = tempfile.mkdtemp()
        for name in files:
            shutil.copyfile(os.path.join(here, name), os.path.join(work, name))
        oracle(exe, ["\t".join(["W" if v is not None else "D", ".\\" + name, sec, key] + ([v] if v is not None else []))
                     for name in files for sec, key, v in WRITES], work)
    cmds = ["S\t%s\t%s\t%s\t%s" % ("\\".join(["."] + [name]), sec, key, MISSING) for name in files for sec, key in KEYS]
    out = oracle(exe, cmds, work)
    if after_writes:
        shutil.rmtree(work, ignore_errors=True)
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
