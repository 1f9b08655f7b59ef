"""The shipped program under Wine: windowless, silent, exit status 0, one address at most."""

import unittest

from harness import Machine


class RunTest(unittest.TestCase):
    def test_exits_zero_silently_without_a_display(self):
        with Machine() as machine:
            run = machine.run()
        self.assertEqual(run.exit_code, 0)
        self.assertEqual(run.stdout, b"")
        self.assertLessEqual(len(run.addresses), 1)

    def test_arguments_are_ignored(self):
        with Machine() as machine:
            run = machine.run(args=("--help", "/?", "x y"))
        self.assertEqual(run.exit_code, 0)
        self.assertEqual(run.stdout, b"")


if __name__ == "__main__":
    unittest.main()
