"""A program run from the Downloads folder: whatever else lies there is never started.

Stand-ins named cmd.exe, wmic.exe and nvidia-smi.exe are planted next to specprobe.exe (which is
also the current directory of the run); each would leave its calls file if it ran. The machine's
system folder holds the test's own nvidia-smi and wmic, and Wine's own cmd.
"""

import unittest

from harness import Machine

PLANTED = ("cmd.exe", "wmic.exe", "nvidia-smi.exe")
WMIC_WORKED_EXAMPLE = (b"\r\r\nNode,FreeSpace,Size\r\r\n"
                       b"PC1,123456789504,511101108224\r\r\n\r\r\n")


class DownloadFolderTest(unittest.TestCase):
    def test_programs_beside_the_exe_never_run(self):
        with Machine(display=False) as machine:
            for name in PLANTED:
                machine.place_program(name, stdout=b"Planted GPU, 99999\r\n", directory=machine.app_dir)
            machine.place_program("nvidia-smi.exe", stdout=b"Tesla T4, 15360\n")
            machine.place_program("wmic.exe", stdout=WMIC_WORKED_EXAMPLE)
            run = machine.run()
            planted_calls = {name: machine.calls(name, machine.app_dir) for name in PLANTED}
            system_calls = {name: len(machine.calls(name)) for name in ("nvidia-smi.exe", "wmic.exe")}
        self.assertEqual(planted_calls, {name: [] for name in PLANTED})
        self.assertEqual(system_calls, {"nvidia-smi.exe": 1, "wmic.exe": 1})
        self.assertEqual(run.exit_code, 0)
        # The system's cmd opened the page, once.
        self.assertEqual(len(run.addresses), 1, run.addresses)
        self.assertEqual(run.record["gpu"], "Tesla T4")
        self.assertIn('"vram_gb":15.0,', run.json_text)
        self.assertIn('"storage_total_gb":476.0,"storage_free_gb":114.978096,', run.json_text)


if __name__ == "__main__":
    unittest.main()
