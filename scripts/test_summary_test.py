#!/usr/bin/env python3
"""Tests of the test command's closing lines (scripts/test_summary.py) on reports written here:
GoogleTest's XML of a suite's entry as GoogleTest 1.12 writes it, and ctest's JUnit report.

    python3 scripts/test_summary_test.py
"""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_summary  # noqa: E402


def case(name, result="completed", message=None, status="run", failure=False):
    """One <testcase> of a GoogleTest report; a skip's message is "file:line" and its words."""
    inner = ""
    if failure:
        inner = '<failure message="t.cpp:9&#x0A;Expected: true"/>'
    if message is not None:
        inner = f'<skipped message="t.cpp:7&#x0A;{message}"/>'
    return (f'<testcase name="{name}" status="{status}" result="{result}" classname="{{suite}}">'
            f'{inner}</testcase>')


def entry(name, status="run", skipped=None, output=""):
    """One <testcase> of ctest's JUnit report."""
    inner = f'<skipped message="{skipped}"/>' if skipped is not None else ""
    if status == "fail":
        inner = '<failure message=""/>'
    return f'<testcase name="{name}" classname="{name}" status="{status}">{inner}<system-out>{output}</system-out></testcase>'


def set_up_output(suite, kind, words):
    """What a suite's entry prints when its SetUpTestSuite skips or fails."""
    return (f"[==========] Running 2 tests from 1 test suite.\n[----------] 2 tests from {suite}\n"
            f"t.cpp:3: {kind}\n{'Failed' + chr(10) if kind == 'Failure' else ''}{words}\n[ RUN      ] {suite}.A\n")


class Summary(unittest.TestCase):
    def run_summary(self, suites, entries, ci=False):
        """suites: {"folder/Suite": [cases]}, entries: [ctest testcases]. The lines and the exit code."""
        with tempfile.TemporaryDirectory() as root:
            results = os.path.join(root, "test-results")
            for name, cases in suites.items():
                path = os.path.join(results, *name.split("/")) + ".xml"
                os.makedirs(os.path.dirname(path), exist_ok=True)
                suite = name.split("/", 1)[1]
                with open(path, "w") as f:
                    f.write(f'<testsuites><testsuite name="{suite}">' + "".join(c.replace("{suite}", suite) for c in cases) +
                            "</testsuite></testsuites>")
            os.makedirs(results, exist_ok=True)
            junit = os.path.join(root, "ctest-report.xml")
            with open(junit, "w") as f:
                f.write('<testsuite name="(empty)">' + "".join(entries) + "</testsuite>")
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                rc = test_summary.main(["test_summary.py", results, junit], {"CI": "true"} if ci else {})
            return out.getvalue().splitlines(), rc

    def test_counts_every_result_and_lists_the_tests_that_did_not_run(self):
        lines, rc = self.run_summary(
            {"app/Suite": [case("Runs"), case("Skips", "skipped", "no python3"), case("DISABLED_Off", "suppressed",
                                                                                  status="notrun"),
                           case("Fails", failure=True)]},
            [entry("app/Suite", "fail")])
        self.assertIn("  app/Suite.Skips: no python3", lines)
        self.assertIn("disabled: 1 test", lines)
        self.assertIn("  app/Suite.DISABLED_Off", lines)
        self.assertIn("tests: 1 passed, 1 failed, 1 skipped, 1 disabled", lines)
        self.assertEqual(lines[-1], "not run for want of what the test command installs or sets up: app/Suite.Skips")
        self.assertEqual(rc, 1)

    def test_a_skip_for_want_of_what_the_command_installs_fails_only_on_ci(self):
        suites = {"data/Disc": [case("Image", "skipped", "no genisoimage or xorriso"), case("Other", "skipped",
                                                                                          "needs a driver without anisotropy")]}
        entries = [entry("data/Disc")]
        lines, rc = self.run_summary(suites, entries)
        self.assertEqual(rc, 0)
        lines, rc = self.run_summary(suites, entries, ci=True)
        self.assertEqual(rc, 1)
        self.assertIn("tests: data/Disc.Image skipped for want of what the test command installs "
                      "(no genisoimage or xorriso)", lines)
        self.assertFalse([line for line in lines if "Disc.Other skipped for want" in line])

    def test_nothing_missing_says_so_and_passes_on_ci(self):
        lines, rc = self.run_summary({"app/Suite": [case("Runs")]}, [entry("app/Suite"), entry("fuzz_archive")], ci=True)
        self.assertEqual(lines[-2:], ["tests: 1 passed, 0 failed, 0 skipped, 0 disabled",
                                      "not run for want of what the test command installs or sets up: nothing"])
        self.assertEqual(rc, 0)

    def test_a_skip_without_words_is_no_reason_and_fails_on_ci(self):
        lines, rc = self.run_summary({"app/Suite": [case("Bare", "skipped", "")]}, [entry("app/Suite")])
        self.assertIn("  app/Suite.Bare: no reason given", lines)
        self.assertEqual(rc, 0)
        lines, rc = self.run_summary({"app/Suite": [case("Bare", "skipped", "")]}, [entry("app/Suite")], ci=True)
        self.assertIn("tests: app/Suite.Bare skipped without a reason", lines)
        self.assertEqual(rc, 1)

    def test_a_suite_level_skip_carries_its_reason_and_a_suite_level_failure_fails(self):
        skipped_suite = {"render/Gl": [case("A", "skipped", ""), case("B", "skipped", "")]}
        lines, rc = self.run_summary(skipped_suite, [entry("render/Gl", output=set_up_output("Gl", "Skipped", "no GL context"))],
                                     ci=True)
        self.assertIn("  render/Gl.A: no GL context", lines)
        self.assertIn("tests: render/Gl.B skipped for want of what the test command installs (no GL context)", lines)
        self.assertEqual(rc, 1)
        lines, rc = self.run_summary(skipped_suite,
                                     [entry("render/Gl", "fail", output=set_up_output("Gl", "Failure", "broken set-up"))])
        self.assertIn("tests: render/Gl.A did not run: its suite's set-up failed (broken set-up)", lines)
        self.assertIn("tests: 0 passed, 2 failed, 0 skipped, 0 disabled", lines)
        self.assertEqual(rc, 1)

    def test_a_suite_level_skip_whose_tests_ran_is_a_skip_of_its_own(self):
        lines, rc = self.run_summary({"data/Disc": [case("A"), case("B")]},
                                     [entry("data/Disc", output=set_up_output("Disc", "Skipped", "no xorriso"))], ci=True)
        self.assertIn("  data/Disc (its SetUpTestSuite): no xorriso", lines)
        self.assertIn("tests: 2 passed, 0 failed, 1 skipped, 0 disabled", lines)
        self.assertEqual(rc, 1)

    def test_an_entry_that_wrote_no_report_fails(self):
        for status in ("run", "fail"):
            lines, rc = self.run_summary({"app/Suite": [case("Runs")]}, [entry("app/Suite"), entry("app/Crashed", status)])
            self.assertIn("tests: app/Crashed ran but wrote no report", lines)
            self.assertIn("tests: 1 passed, 1 failed, 0 skipped, 0 disabled", lines)
            self.assertEqual(rc, 1)
        # A parameterised suite's report lies one folder deeper.
        lines, rc = self.run_summary({"model/Rows/Clip": [case("Plays")]}, [entry("model/Rows/Clip")])
        self.assertIn("tests: 1 passed, 0 failed, 0 skipped, 0 disabled", lines)
        self.assertEqual(rc, 0)

    def test_ctest_entries_that_skipped_were_disabled_or_could_not_start(self):
        left_out = "the fuzz targets are left out: /usr/bin/clang++ cannot build a libFuzzer target"
        entries = [entry("fuzz", "notrun", "SKIP_RETURN_CODE=77", left_out + "\n"), entry("float_to_integer_conversions")]
        lines, rc = self.run_summary({}, entries)
        self.assertIn(f"  fuzz (ctest entry): {left_out}", lines)
        self.assertEqual(lines[-1], "not run for want of what the test command installs or sets up: fuzz (ctest entry)")
        self.assertEqual(rc, 0)
        lines, rc = self.run_summary({}, entries, ci=True)
        self.assertIn(f"tests: fuzz (ctest entry) skipped for want of what the test command installs ({left_out})", lines)
        self.assertEqual(rc, 1)
        lines, rc = self.run_summary({}, [entry("off", "disabled"), entry("gone", "notrun", "Unable to find executable")])
        self.assertIn("  off (ctest entry)", lines)
        self.assertIn("tests: gone did not run (Unable to find executable)", lines)
        self.assertEqual(rc, 1)

    def test_a_report_that_cannot_be_read_fails(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "Broken.xml"), "w") as f:
                f.write("<testsuites><testsuite")
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                rc = test_summary.main(["test_summary.py", root, os.path.join(root, "missing.xml")], {})
            self.assertIn("cannot be read", out.getvalue())
            self.assertEqual(rc, 1)


if __name__ == "__main__":
    unittest.main()
