"""The native Linux program, seen from outside: its record against what this machine says about
itself through other tools, its options, and its hand-off to the desktop."""

import base64
import json
import os
import platform
import shutil
import struct
import subprocess
import tempfile
import unittest

EXE = os.environ.get("SPECPROBE_EXE", "")
REPORT_BASE_URL = os.environ.get("SPECPROBE_REPORT_BASE_URL", "https://example.com")
KEYS = ["cpu", "cpu_cores", "cpu_threads", "cpu_avx2", "cpu_avx512", "ram_gb", "gpu", "vram_gb",
        "os", "chip", "bandwidth_gbps", "storage_total_gb", "storage_free_gb", "storage_type"]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def gib(byte_count):
    return f32(f32(float(byte_count)) * 2.0 ** -30)


def round_half_away(x):
    return int(x + 0.5) if x >= 0 else -int(-x + 0.5)


def run(*args, env=None):
    return subprocess.run([EXE, *args], capture_output=True, timeout=300, env=env)


def host_cpu_flags():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                return set(line.split(":", 1)[1].split())
    return set()


def host_physical_cores():
    pairs = set()
    online = subprocess.run(["getconf", "_NPROCESSORS_ONLN"], capture_output=True, text=True).stdout
    base = "/sys/devices/system/cpu"
    for name in os.listdir(base):
        if not (name.startswith("cpu") and name[3:].isdigit()):
            continue
        topology = os.path.join(base, name, "topology")
        online_file = os.path.join(base, name, "online")
        if os.path.exists(online_file) and open(online_file).read().strip() == "0":
            continue
        try:
            package = open(os.path.join(topology, "physical_package_id")).read().strip()
            core = open(os.path.join(topology, "core_id")).read().strip()
        except OSError:
            return None
        pairs.add((package, core))
    return len(pairs) if online else None


def os_pretty_name():
    for path in ("/etc/os-release", "/usr/lib/os-release"):
        if os.path.exists(path):
            for line in open(path):
                if line.startswith("PRETTY_NAME="):
                    return line.split("=", 1)[1].strip().strip('"').strip("'")
            return None
    return None


@unittest.skipUnless(EXE, "run through ctest: SPECPROBE_EXE is unset")
class LinuxRecordTest(unittest.TestCase):
    def record(self):
        result = run("--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith(b"\n"))
        self.assertEqual(result.stdout.count(b"\n"), 1)
        pairs = json.loads(result.stdout, object_pairs_hook=list)
        self.assertEqual([k for k, _ in pairs], KEYS)
        return dict(pairs)

    def test_record_matches_what_the_machine_says(self):
        record = self.record()
        online = int(subprocess.run(["getconf", "_NPROCESSORS_ONLN"], capture_output=True,
                                    text=True).stdout)
        self.assertEqual(record["cpu_threads"], online)
        cores = host_physical_cores()
        self.assertEqual(record["cpu_cores"], cores if cores is not None else 4)
        flags = host_cpu_flags()
        self.assertEqual(record["cpu_avx2"], "avx2" in flags)
        self.assertEqual(record["cpu_avx512"], "avx2" in flags and "avx512f" in flags)
        self.assertIsInstance(record["cpu"], str)

        with open("/proc/meminfo") as f:
            mem_kib = next(int(line.split()[1]) for line in f if line.startswith("MemTotal:"))
        self.assertEqual(record["ram_gb"], round_half_away(gib(mem_kib * 1024)))

        expected_os = "Linux " + platform.release()
        name = os_pretty_name()
        if name:
            expected_os += " (" + name + ")"
        self.assertEqual(record["os"], expected_os)

        df = subprocess.run(["df", "-B1", "--output=size,avail", "/"], capture_output=True,
                            text=True, check=True).stdout.split("\n")[1].split()
        self.assertEqual(f32(record["storage_total_gb"]), gib(int(df[0])))
        # Free space moves while the tests run; compare within 1 GiB.
        self.assertAlmostEqual(f32(record["storage_free_gb"]), gib(int(df[1])), delta=1.0)
        self.assertEqual(record["storage_type"], "Unknown")

        self.assertIsNone(record["chip"])
        gpu_fields = [record["gpu"], record["vram_gb"], record["bandwidth_gbps"]]
        self.assertTrue(all(v is None for v in gpu_fields) or all(v is not None for v in gpu_fields))
        if not os.path.isdir("/sys/class/drm") and shutil.which("nvidia-smi") is None:
            self.assertEqual(gpu_fields, [None, None, None])


@unittest.skipUnless(EXE, "run through ctest: SPECPROBE_EXE is unset")
class LinuxCommandLineTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="specprobe-linux-")
        self.capture = os.path.join(self.dir, "opened.txt")
        opener = os.path.join(self.dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.capture}'\n")
        os.chmod(opener, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["PATH"] = self.dir + os.pathsep + env.get("PATH", "")
        env.update(extra)
        return env

    def opened(self):
        # The opener is detached; give it a moment to write.
        for _ in range(500):
            if os.path.exists(self.capture):
                break
            subprocess.run(["sleep", "0.01"])
        if not os.path.exists(self.capture):
            return []
        return open(self.capture).read().split()

    def test_prints_the_address_and_opens_it_only_on_a_desktop(self):
        for extra, opens in (({}, False), ({"DISPLAY": ":99"}, True), ({"WAYLAND_DISPLAY": "wayland-0"}, True),
                             ({"DISPLAY": ""}, False)):
            if os.path.exists(self.capture):
                os.unlink(self.capture)
            result = run(env=self.env(**extra))
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stdout.decode().split("\n")
            self.assertEqual(len(lines), 2)
            address = lines[0]
            prefix = REPORT_BASE_URL + "/my-pc?spec="
            self.assertTrue(address.startswith(prefix + "eyJjcHUiOi"), address)
            record = json.loads(base64.urlsafe_b64decode(address[len(prefix):]))
            self.assertEqual(list(record), KEYS)
            if opens:
                self.assertEqual(self.opened(), [address], extra)
            else:
                subprocess.run(["sleep", "0.3"])
                self.assertFalse(os.path.exists(self.capture), extra)

    def test_options(self):
        help_result = run("--help")
        self.assertEqual(help_result.returncode, 0)
        self.assertIn(b"--json", help_result.stdout)
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout.decode(), r"^specprobe \d+\.\d+\.\d+\n$")
        for bad in (["--bogus"], ["-j"], ["--json", "--json"], ["json"], [""]):
            result = run(*bad, env=self.env(DISPLAY=":99"))
            self.assertEqual(result.returncode, 2, bad)
            self.assertEqual(result.stdout, b"", bad)
            self.assertIn(b"Usage: specprobe", result.stderr, bad)
        self.assertEqual(self.opened() if os.path.exists(self.capture) else [], [])

    def test_closed_standard_output_is_an_error(self):
        result = subprocess.run([EXE, "--json"], stdout=open("/dev/full", "w"), stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"cannot write", result.stderr)


if __name__ == "__main__":
    unittest.main()
