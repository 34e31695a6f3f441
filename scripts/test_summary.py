#!/usr/bin/env python3
"""The test command's closing lines: every check that did not run, and the count of tests by
result.

It reads the report every test program's ctest entry writes (GoogleTest's XML,
build-test/test-results/<folder>/<Suite>.xml) and ctest's own report of its entries (JUnit XML,
build-test/ctest-report.xml, from `ctest --output-junit`). A suite runs in one process and a
skipped test passes inside its entry, so ctest alone would not show it. The lines:

- each test that skipped, with its reason: a test's own GTEST_SKIP, or its suite's skip in
  SetUpTestSuite (GoogleTest gives the tests no reason then: it is read from what the entry
  printed; GoogleTest 1.12 runs the tests all the same, and the suite's skip is listed as one of
  its own); a failure in SetUpTestSuite, which GoogleTest reports as its tests skipped, counts
  them as failed. A ctest entry that skipped (the "fuzz" entry, when the fuzz targets are left
  out at configure time) is listed with the line it printed; one that could not start counts
  as failed;
- each disabled test (DISABLED_, or a ctest entry made DISABLED);
- each suite's entry ("<folder>/<Suite>") that ran but wrote no report: it counts as failed;
- "tests: N passed, N failed, N skipped, N disabled";
- what did not run for want of what the test command installs or sets up (scripts/deps.sh:
  the GL driver, ffmpeg, Xvfb, clang with libFuzzer and the other tools; the test command also
  sets the offscreen video and the dummy audio drivers), or "nothing". With CI=true any of it,
  or a skip that gives no reason, fails the run, naming the test: on CI nothing may be missing.

The exit code is 1 when a test failed or an entry wrote no report (the tests' own failures have
already failed ctest), or on CI as above; else 0.

    python3 scripts/test_summary.py build-test/test-results [build-test/ctest-report.xml]
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

# Skip reasons that name what the test command provides. Any other skip is only listed.
PROVIDED = re.compile(
    r"GL context|offscreen window|ffmpeg|Xvfb|openbox|xprop|python3|\bzip\b|genisoimage|xorriso|"
    r"disc-image tool|readelf|SDL audio device|SDL_AUDIODRIVER|clang|libFuzzer",
    re.IGNORECASE)

# "file:line" as GoogleTest puts it before a skip's or a failure's words.
WHERE = re.compile(r"^\S.*:\d+$")
# What GoogleTest prints for a suite's SetUpTestSuite that skipped or failed, before the suite's
# first test runs.
SUITE_START = re.compile(r"^\[----------\] \d+ tests? from (\S+)")
SUITE_NOTE = re.compile(r"^\S.*:\d+: (Skipped|Failure)$")


def words_of(text):
    """The words of a skip message, without GoogleTest's "file:line"; empty when it has none."""
    lines = [line.strip() for line in (text or "").splitlines() if line.strip()]
    if lines and WHERE.match(lines[0]):
        lines = lines[1:]
    return lines[-1] if lines else ""


def suite_notes(output):
    """What each suite's SetUpTestSuite said in an entry's output: {suite: (kind, words)}."""
    notes = {}
    suite = None
    lines = (output or "").splitlines()
    for i, line in enumerate(lines):
        start = SUITE_START.match(line)
        if start:
            suite = start.group(1)
            continue
        if line.startswith("[ RUN"):
            suite = None
            continue
        note = SUITE_NOTE.match(line)
        if suite and note and suite not in notes:
            said = []
            for following in lines[i + 1:]:
                if following.startswith("["):
                    break
                if following.strip() and following.strip() != "Failed":
                    said.append(following.strip())
            notes[suite] = (note.group(1), said[-1] if said else "")
    return notes


def read_entries(path):
    """ctest's entries: [(name, status, skip message, output)]; None when the report cannot be read."""
    try:
        root = ET.parse(path).getroot()
    except (ET.ParseError, OSError) as e:
        print(f"tests: {path} cannot be read: {e}")
        return None
    entries = []
    for case in root.iter("testcase"):
        out = case.find("system-out")
        skipped = case.find("skipped")
        entries.append((case.get("name") or "", case.get("status") or "",
                        skipped.get("message") if skipped is not None else None,
                        out.text if out is not None else ""))
    return entries


def main(argv, environ):
    folder = argv[1] if len(argv) > 1 else "build-test/test-results"
    entries = read_entries(argv[2]) if len(argv) > 2 else []
    passed = failed = 0
    skipped, disabled, broken = [], [], []
    if entries is None:
        failed += 1
        entries = []
    outputs = {name: output for name, _, _, output in entries}
    # A parameterised suite's name holds a "/", so its report lies one folder deeper.
    for path in sorted(glob.glob(os.path.join(folder, "**", "*.xml"), recursive=True)):
        entry = os.path.splitext(os.path.relpath(path, folder))[0].replace(os.sep, "/")
        where = entry.split("/")[0]
        try:
            root = ET.parse(path).getroot()
        except (ET.ParseError, OSError) as e:
            print(f"tests: {path} cannot be read: {e}")
            failed += 1
            continue
        notes = suite_notes(outputs.get(entry, ""))
        told = set()  # the suites whose set-up words reached their tests
        for case in root.iter("testcase"):
            name = f"{where}/{case.get('classname')}.{case.get('name')}"
            if case.get("status") != "run":
                disabled.append(name)
                continue
            if case.find("failure") is not None:
                failed += 1
                continue
            if case.get("result") != "skipped":
                passed += 1
                continue
            skip = case.find("skipped")
            reason = words_of(skip.get("message") if skip is not None else "")
            if not reason:
                # A skip or a failure of the suite's set-up reaches each test with no words.
                kind, said = notes.get(case.get("classname"), ("Skipped", ""))
                told.add(case.get("classname"))
                if kind == "Failure":
                    print(f"tests: {name} did not run: its suite's set-up failed ({said or 'no words given'})")
                    failed += 1
                    continue
                reason = said
            skipped.append((name, reason))
        # GoogleTest 1.12 runs a suite's tests even when its SetUpTestSuite skipped: the skip is
        # one of its own.
        for suite, (kind, said) in notes.items():
            if kind == "Skipped" and suite not in told:
                skipped.append((f"{where}/{suite} (its SetUpTestSuite)", said))
    for name, status, message, output in entries:
        if status == "notrun" and (message or "").startswith("SKIP_"):  # its skip code or text
            skipped.append((f"{name} (ctest entry)", words_of(output) or message))
        elif status == "notrun":  # it could not start (no executable, a fixture failed)
            broken.append(f"tests: {name} did not run ({message or 'no reason given'})")
        elif status == "disabled":
            disabled.append(f"{name} (ctest entry)")
        elif "/" in name and not os.path.exists(os.path.join(folder, *name.split("/")) + ".xml"):
            broken.append(f"tests: {name} ran but wrote no report")

    print(f"skipped: {len(skipped)} test{'' if len(skipped) == 1 else 's'}")
    for name, reason in skipped:
        print(f"  {name}: {reason or 'no reason given'}")
    print(f"disabled: {len(disabled)} test{'' if len(disabled) == 1 else 's'}")
    for name in disabled:
        print(f"  {name}")
    for line in broken:
        print(line)
    failed += len(broken)
    missing = [(n, r) for n, r in skipped if PROVIDED.search(r)]
    unexplained = [n for n, r in skipped if not r]
    ci = environ.get("CI") == "true"
    if ci:
        for name, reason in missing:
            print(f"tests: {name} skipped for want of what the test command installs ({reason})")
        for name in unexplained:
            print(f"tests: {name} skipped without a reason")
    print(f"tests: {passed} passed, {failed} failed, {len(skipped)} skipped, {len(disabled)} disabled")
    print("not run for want of what the test command installs or sets up: " +
          (", ".join(n for n, _ in missing) if missing else "nothing"))
    return 1 if failed or (ci and (missing or unexplained)) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv, os.environ))
