"""The processor, memory and Windows version fields of the opened address, on a machine whose
version values the test writes itself and whose processor is the host's."""

import math
import os
import struct
import unittest

from harness import Machine, host_meminfo_kib

CURRENT_VERSION = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
BUILD = "CurrentBuildNumber"
MAJOR = "CurrentMajorVersionNumber"


def reg_data(kind, text):
    """A .reg file's data for a value of the given kind holding the text."""
    if kind == "sz":
        return '"' + text + '"'
    raw = text.encode("utf-16-le")
    if kind == "multi_sz":
        raw += b"\0\0\0\0"
    prefix = {"binary": "hex:", "multi_sz": "hex(7):"}[kind]
    return prefix + ",".join(f"{b:02x}" for b in raw)


def set_version_values(machine, build, major):
    """Sets or (None) deletes both values in one registry import: each Wine start costs seconds."""
    lines = ["Windows Registry Editor Version 5.00", "",
             "[" + CURRENT_VERSION + "]"]
    lines.append(f'"{BUILD}"=' + ("-" if build is None else reg_data(*build)))
    lines.append(f'"{MAJOR}"=' + ("-" if major is None else f"dword:{major:08x}"))
    with open(os.path.join(machine.prefix, "drive_c", "version.reg"), "w", encoding="utf-16") as f:
        f.write("\r\n".join(lines) + "\r\n")
    machine.wine("reg", "import", r"C:\version.reg")


def record_of(machine):
    run = machine.run()
    if not run.addresses:
        raise unittest.SkipTest("the program opened no address yet (browser launch not built)")
    assert run.exit_code == 0, run.exit_code
    return run.record


def host_cpuinfo():
    processors, cores, flags = 0, set(), set()
    package = None
    with open("/proc/cpuinfo") as f:
        for line in f:
            key, _, value = line.partition(":")
            key, value = key.strip(), value.strip()
            if key == "processor":
                processors += 1
            elif key == "physical id":
                package = value
            elif key == "core id":
                cores.add((package, value))
            elif key == "flags" and not flags:
                flags = set(value.split())
    return processors, len(cores), flags


def ram_gb(byte_count):
    """Whole GiB the way the program rounds: single precision first, halves away from zero."""
    single = struct.unpack("<f", struct.pack("<f", float(byte_count)))[0]
    return int(math.floor(single / 2**30 + 0.5))


class OsVersionTest(unittest.TestCase):
    def test_version_text_from_the_registry_values(self):
        long_build = "0" * 1495 + "22631"  # 3002 bytes with its terminator
        cases = [
            # (build value as (kind, text) or None to delete, major or None to delete, expected)
            (("sz", "22631"), 10, "Windows 11 (22631)"),
            (("sz", "19045"), 10, "Windows 10 (19045)"),
            (("sz", "9600"), None, "Windows 0 (9600)"),
            (("binary", "22631\0\0\0"), 10, "Windows 11 (22631)"),
            (("multi_sz", "19045"), 10, "Windows 10 (19045)"),
            # Read whole (so 22631 and version 11), shown to its first 128 characters.
            (("sz", long_build), 10, f"Windows 11 ({long_build[:128]})"),
            (("sz", "22631a"), 10, "Windows 10 (22631a)"),
            (None, 10, "Windows 10 ()"),
        ]
        with Machine() as machine:
            for build, major, expected in cases:
                with self.subTest(expected=expected[:40], build=build and build[0]):
                    set_version_values(machine, build, major)
                    self.assertEqual(record_of(machine)["os"], expected)


class ProcessorAndMemoryTest(unittest.TestCase):
    def test_fields_match_the_host(self):
        processors, cores, flags = host_cpuinfo()
        with Machine() as machine:
            record = record_of(machine)
        self.assertEqual(record["cpu_threads"], processors)
        if cores:
            self.assertEqual(record["cpu_cores"], cores)
        self.assertEqual(record["cpu_avx2"], "avx2" in flags)
        self.assertEqual(record["cpu_avx512"], "avx2" in flags and "avx512f" in flags)
        # The brand is the processor's own CPUID text, which the kernel may name differently.
        self.assertIsInstance(record["cpu"], str)
        self.assertNotIn(record["cpu"], ("", "Unknown CPU"))
        self.assertEqual(record["ram_gb"], ram_gb(host_meminfo_kib() * 1024))


if __name__ == "__main__":
    unittest.main()
