#!/usr/bin/env python3
"""The test command's closing lines, read from the report every test program's ctest entry
writes (GoogleTest's XML, build-test/test-results/<folder>/<Suite>.xml): each test that skipped
with its reason, then the count of tests by result. A suite runs in one process and a skipped
test passes inside its entry, so ctest alone would not show it.

With CI=true a skip for want of something the test command installs itself (scripts/deps.sh:
the GL driver, ffmpeg, Xvfb and the other tools; the test command also sets the offscreen video
and the dummy audio drivers) fails the run, naming the test: on CI nothing of it may be missing.

    python3 scripts/test_summary.py build-test/test-results
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

# Skip reasons that name what the test command provides. Any other skip is only listed.
PROVIDED = re.compile(
    r"GL context|offscreen window|ffmpeg|Xvfb|openbox|xprop|python3|\bzip\b|genisoimage|xorriso|"
    r"disc-image tool|readelf|SDL audio device|SDL_AUDIODRIVER",
    re.IGNORECASE)


def reason_of(testcase):
    skipped = testcase.find("skipped")
    text = (skipped.get("message") if skipped is not None else "") or ""
    # GoogleTest writes "file:line" and the test's own words on the next line.
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else "no reason given"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-test/test-results"
    passed = failed = 0
    skipped = []
    # A parameterised suite's name holds a "/", so its report lies one folder deeper.
    for path in sorted(glob.glob(os.path.join(folder, "**", "*.xml"), recursive=True)):
        where = os.path.relpath(path, folder).split(os.sep)[0]
        try:
            root = ET.parse(path).getroot()
        except (ET.ParseError, OSError) as e:
            print(f"tests: {path} cannot be read: {e}")
            failed += 1
            continue
        for case in root.iter("testcase"):
            if case.get("status") != "run":
                continue
            name = f"{where}/{case.get('classname')}.{case.get('name')}"
            if case.find("failure") is not None:
                failed += 1
            elif case.get("result") == "skipped":
                skipped.append((name, reason_of(case)))
            else:
                passed += 1
    print(f"skipped: {len(skipped)} test{'' if len(skipped) == 1 else 's'}")
    for name, reason in skipped:
        print(f"  {name}: {reason}")
    missing = [(n, r) for n, r in skipped if PROVIDED.search(r)]
    if os.environ.get("CI") == "true":
        for name, reason in missing:
            print(f"tests: {name} skipped for want of what the test command installs ({reason})")
    print(f"tests: {passed} passed, {failed} failed, {len(skipped)} skipped")
    return 1 if os.environ.get("CI") == "true" and missing else 0


if __name__ == "__main__":
    sys.exit(main())
