"""The address the program hands to the browser, and how it reaches cmd."""

import base64
import json
import os
import unittest

from harness import ADDRESS_PREFIX, KEYS, Machine


class ReportAddressTest(unittest.TestCase):
    def test_one_address_carrying_the_json_record(self):
        with Machine() as machine:
            run = machine.run()
        self.assertEqual(run.exit_code, 0)
        self.assertEqual(len(run.addresses), 1, run.addresses)
        address = run.addresses[0]
        # Re-encode the decoded JSON: the address must be exactly this, padding included.
        expected = ADDRESS_PREFIX + base64.urlsafe_b64encode(run.json_text.encode("utf-8")).decode("ascii")
        self.assertEqual(address, expected)
        self.assertTrue(address.startswith(ADDRESS_PREFIX + "eyJjcHUiOi"), address)
        pairs = json.loads(run.json_text, object_pairs_hook=list)
        self.assertEqual([key for key, _ in pairs], KEYS)

    def test_cmd_gets_four_arguments_with_the_address_whole(self):
        # A stand-in cmd in place of the system's own.
        with Machine() as machine:
            machine.place_program("cmd.exe")
            run = machine.run()
            calls = machine.calls("cmd.exe")
        self.assertEqual(run.exit_code, 0)
        self.assertEqual(run.addresses, [])
        self.assertEqual(len(calls), 1, calls)
        self.assertEqual(calls[0][:3], ["/C", "start", ""])
        self.assertEqual(len(calls[0]), 4, calls[0])
        decoded = base64.urlsafe_b64decode(calls[0][3][len(ADDRESS_PREFIX):]).decode("utf-8")
        self.assertEqual(calls[0][3], ADDRESS_PREFIX + base64.urlsafe_b64encode(decoded.encode()).decode())
        self.assertEqual([key for key, _ in json.loads(decoded, object_pairs_hook=list)], KEYS)

    def test_without_cmd_nothing_opens_and_the_run_still_succeeds(self):
        with Machine() as machine:
            for directory in ("system32", "syswow64"):
                path = os.path.join(machine.prefix, "drive_c", "windows", directory, "cmd.exe")
                if os.path.exists(path):
                    os.unlink(path)  # only this machine's link; the template keeps its file
            run = machine.run()
        self.assertEqual(run.exit_code, 0)
        self.assertEqual(run.addresses, [])
        self.assertEqual(run.stdout, b"")


if __name__ == "__main__":
    unittest.main()
