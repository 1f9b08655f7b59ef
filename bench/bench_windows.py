"""Size, peak memory and run time of the Windows program under Wine, beside a floor program.

Run by scripts/bench-windows.sh after it has built the windows preset:
    python3 bench/bench_windows.py --build-dir build/windows [--runs N] [--display]

The figures are printed; nothing here passes or fails on them.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

NVIDIA_SMI_STDOUT = b"NVIDIA GeForce RTX 4090, 24564\r\n"
WMIC_STDOUT = b"\r\r\nNode,FreeSpace,Size\r\r\nPC1,123456789504,511101108224\r\r\n"

# Processes of a prefix that outlive a run by design; every other one belongs to some run.
LONG_LIVED = ("wineserver", "wineserver64", "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe",
              "rpcss.exe", "explorer.exe", "desktop_holder.exe")
SETTLE_TIMEOUT = 60.0


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--runs", type=int, default=21, help="measured runs of each program")
    parser.add_argument("--memory-runs", type=int, default=3, help="untimed runs of each that sample memory")
    parser.add_argument("--warmup", type=int, default=2, help="unmeasured runs of each program first")
    parser.add_argument("--display", action="store_true",
                        help="give the machine an X display, so DXGI finds an adapter and "
                             "nvidia-smi is not started")
    return parser.parse_args()


def setup_environment(build_dir):
    """The variables ctest hands to the end-to-end tests; harness reads them on import."""
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.environ["SPECPROBE_EXE"] = os.path.join(build_dir, "specprobe.exe")
    os.environ["SPECPROBE_TEMPLATE_PREFIX"] = os.path.join(build_dir, "wineprefix")
    os.environ["SPECPROBE_TEST_PROGRAMS"] = os.path.join(build_dir, "test-programs")
    os.environ.setdefault("SPECPROBE_WINE64", "/usr/lib/wine/wine64")
    os.environ.setdefault("SPECPROBE_WINESERVER", "/usr/lib/wine/wineserver")
    sys.path.insert(0, os.path.join(source_dir, "tests", "e2e"))


def _vm_hwm_kib(pid):
    """Peak resident set of a live process, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def kib(n):
    return f"{n} bytes ({n / 1024:.1f} KiB)"


def report_size(build_dir):
    exe = os.path.join(build_dir, "specprobe.exe")
    stripped = os.path.join(build_dir, "bench", "specprobe-stripped.exe")
    shutil.copy2(exe, stripped)
    subprocess.run(["x86_64-w64-mingw32-strip", "--strip-all", stripped], check=True)
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], check=True,
                          capture_output=True, text=True).stdout
    dlls = [line.split(":", 1)[1].strip() for line in dump.splitlines()
            if line.strip().startswith("DLL Name:")]
    print("== Size")
    print(f"specprobe.exe as built:      {kib(os.path.getsize(exe))}")
    print(f"after strip --strip-all:     {kib(os.path.getsize(stripped))}  (budget 524288 bytes, 512 KiB)")
    print(f"imported DLLs ({len(dlls)}):         {', '.join(dlls)}")
    os.unlink(stripped)


class Bench:
    """One private machine with the stand-in programs, a persistent wineserver and a held desktop."""

    def __init__(self, machine, build_dir):
        self.m = machine
        self.env = machine.env()
        self.wine64 = os.environ["SPECPROBE_WINE64"]
        self.floor = os.path.join(machine.app_dir, "floor.exe")
        shutil.copy2(os.path.join(build_dir, "bench", "floor.exe"), self.floor)
        machine.place_program("nvidia-smi.exe", stdout=NVIDIA_SMI_STDOUT)
        machine.place_program("wmic.exe", stdout=WMIC_STDOUT)
        # A persistent server: no run pays for starting one, and each ends as soon as it is done.
        subprocess.run([os.environ["SPECPROBE_WINESERVER"], "-p"], env=self.env, check=True)
        holder = os.path.join(machine.app_dir, "desktop_holder.exe")
        shutil.copy2(os.path.join(build_dir, "bench", "desktop_holder.exe"), holder)
        self.holder = subprocess.Popen([self.wine64, holder], env=self.env, cwd=machine.app_dir,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._wait_for(lambda: any(name == "explorer.exe" for name in self._processes()))

    def close(self):
        self.holder.kill()
        self.holder.wait()

    def _processes(self):
        """Base names of the processes running in this machine's prefix."""
        marker = b"WINEPREFIX=" + self.m.prefix.encode() + b"\0"
        names = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if marker not in f.read():
                        continue
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            first = argv[0].decode("utf-8", "replace").strip()
            # A script shows its interpreter first.
            if os.path.basename(first) in ("sh", "dash", "bash") and len(argv) > 1:
                first = argv[1].decode("utf-8", "replace")
            names.append(first.replace("\\", "/").rsplit("/", 1)[-1].split(" ")[0].lower())
        return names

    def _wait_for(self, condition):
        deadline = time.monotonic() + SETTLE_TIMEOUT
        while not condition():
            if time.monotonic() > deadline:
                raise RuntimeError(f"machine did not settle; processes: {self._processes()}")
            time.sleep(0.01)

    def _addresses(self):
        if not os.path.exists(self.m.capture):
            return []
        with open(self.m.capture) as f:
            return [line for line in f.read().split("\n") if line]

    def run(self, exe, args=(), watch_memory=False):
        """Runs a program to its end; returns (seconds, peak RSS in KiB or None, address opened).

        The time is that of the program's own process, from its start under the wine loader to
        its exit. With watch_memory the process's VmHWM is sampled until it ends (the last
        sample is its peak resident set); that polling costs processor time, so such runs are
        not timed. Then the run waits, unmeasured, for the shell and browser it started to
        finish, so the next run starts on an idle machine."""
        before = len(self._addresses())
        start = time.perf_counter()
        process = subprocess.Popen([self.wine64, exe, *args], env=self.env, cwd=self.m.app_dir,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        peak = None
        if watch_memory:
            while process.poll() is None:
                peak = _vm_hwm_kib(process.pid) or peak
                time.sleep(0.001)
        process.wait()
        seconds = time.perf_counter() - start
        if process.returncode != 0:
            raise RuntimeError(f"{exe} exited with {process.returncode}")
        self._wait_for(lambda: len(self._addresses()) > before)
        self._wait_for(lambda: all(name in LONG_LIVED for name in self._processes()))
        return (None if watch_memory else seconds), peak, self._addresses()[before]

    def started(self, name):
        return len(self.m.calls(name))


def describe_starts(bench, label, run):
    counts = {name: bench.started(name) for name in ("nvidia-smi.exe", "wmic.exe")}
    result = run()
    started = [name for name, count in counts.items() if bench.started(name) > count]
    print(f"{label} started: {', '.join(started) or 'neither stand-in'}, then cmd")
    return result


def summary(values):
    ordered = sorted(values)
    quartiles = statistics.quantiles(ordered, n=4) if len(ordered) > 1 else [ordered[0]] * 3
    return statistics.median(ordered), quartiles[0], quartiles[2], ordered[0], ordered[-1]


def main():
    args = parse_args()
    build_dir = os.path.abspath(args.build_dir)
    setup_environment(build_dir)
    from harness import Machine  # needs the environment above

    report_size(build_dir)
    print()

    with Machine(display=args.display) as machine:
        bench = Bench(machine, build_dir)
        try:
            exe = machine.exe
            _, _, address = describe_starts(bench, "specprobe", lambda: bench.run(exe))
            _, _, floor_address = describe_starts(bench, "floor    ", lambda: bench.run(bench.floor, [address]))
            if floor_address != address:
                raise RuntimeError("the floor's address did not reach the browser unchanged")
            print(f"report address: {len(address)} characters, handed to both")
            for _ in range(args.warmup - 1):
                bench.run(exe)
                bench.run(bench.floor, [address])

            programs = (("specprobe", exe, []), ("floor", bench.floor, [address]))
            # Interleaved, so drift and the neighbours' load hit both alike.
            peaks = {"specprobe": [], "floor": []}
            for _ in range(args.memory_runs):
                for label, program, program_args in programs:
                    peaks[label].append(bench.run(program, program_args, watch_memory=True)[1])
            times = {"specprobe": [], "floor": []}
            for _ in range(args.runs):
                for label, program, program_args in programs:
                    times[label].append(bench.run(program, program_args)[0])
        finally:
            bench.close()

    scenario = ("X display: DXGI finds Wine's adapter, nvidia-smi is not started" if args.display
                else "no display: DXGI fails, so nvidia-smi is started")
    print(f"machine: private Wine prefix, {scenario}; instant stand-ins for nvidia-smi and wmic "
          f"in the system folder; cmd /C start reaching a recording xdg-open")
    print()
    print("== Peak memory")
    print("measured: peak resident set (VmHWM, sampled until exit) of the program's own Wine process,")
    print("not of the programs it starts; it includes Wine's loader and DLLs, so the floor's figure is")
    print("mostly that overhead. (Wine 8 answers GetProcessMemoryInfo for an ended process with")
    print(f"zeros, so the Windows figure is not available.) {args.memory_runs} runs each, interleaved.")
    for label in ("specprobe", "floor"):
        median = statistics.median(peaks[label])
        print(f"{label:10s} median {median / 1024:7.2f} MiB  (min {min(peaks[label]) / 1024:.2f}, "
              f"max {max(peaks[label]) / 1024:.2f})")
    extra = statistics.median(peaks["specprobe"]) - statistics.median(peaks["floor"])
    print(f"specprobe - floor: {extra / 1024:+.2f} MiB")
    print()
    print("== Run time")
    print(f"measured: wall time of the program's own process under wine64, start to exit, with a")
    print(f"persistent wineserver and a held desktop; {args.runs} runs each, interleaved, after "
          f"{args.warmup} warm-up runs each")
    for label in ("specprobe", "floor"):
        median, q1, q3, low, high = summary(times[label])
        print(f"{label:10s} median {median * 1000:7.1f} ms  (quartiles {q1 * 1000:.1f} .. {q3 * 1000:.1f}, "
              f"min {low * 1000:.1f}, max {high * 1000:.1f})")
        print(f"{'':10s} runs (ms): {' '.join(f'{t * 1000:.0f}' for t in times[label])}")
    ratio = statistics.median(times["specprobe"]) / statistics.median(times["floor"])
    print(f"ratio specprobe / floor: {ratio:.3f} of the medians  (aim: at most 1.10); "
          f"{min(times['specprobe']) / min(times['floor']):.3f} of the fastest runs")
    pairs = [a / b for a, b in zip(times["specprobe"], times["floor"])]
    print(f"ratio within each interleaved pair: median {statistics.median(pairs):.3f}")


if __name__ == "__main__":
    main()
