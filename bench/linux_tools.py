"""Whole-run time of `specprobe --json` beside the tools a Linux user would otherwise run for the
same facts, measured side by side: the commands take turns, round after round, and the median
of each is printed with its ratio to specprobe's."""

import os
import statistics
import subprocess
import sys
import time

PSUTIL_SCRIPT = r"""
import json, os, platform, shutil, psutil
total, used, free = shutil.disk_usage("/")
print(json.dumps({
    "cpu": platform.processor(),
    "cpu_cores": psutil.cpu_count(logical=False),
    "cpu_threads": psutil.cpu_count(logical=True),
    "ram_gb": round(psutil.virtual_memory().total / 2**30),
    "os": platform.platform(),
    "storage_total_gb": total / 2**30,
    "storage_free_gb": free / 2**30,
}))
"""


def main():
    exe = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    commands = {
        "specprobe --json": [exe, "--json"],
        "neofetch --stdout": ["neofetch", "--stdout"],
        "inxi -CmGSD": ["inxi", "-C", "-m", "-G", "-S", "-D", "-c", "0"],
        "python3 + psutil": [sys.executable if os.path.basename(sys.executable).startswith("python3")
                             else "python3", "-c", PSUTIL_SCRIPT],
    }
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    times = {name: [] for name in commands}
    for name, argv in commands.items():  # one warm-up run each, which also checks they work
        result = subprocess.run(argv, capture_output=True, env=env)
        if result.returncode != 0:
            print(f"{name}: exit status {result.returncode}: {result.stderr[:200]!r}")
            return 1
    for _ in range(rounds):
        for name, argv in commands.items():
            start = time.perf_counter()
            subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            times[name].append(time.perf_counter() - start)
    base = statistics.median(times["specprobe --json"])
    print(f"whole-run time, median of {rounds} interleaved rounds")
    for name, values in times.items():
        median = statistics.median(values)
        print(f"  {name:20s} {median * 1000:9.2f} ms   x{median / base:7.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
