#!/usr/bin/env python3
"""Fails when a test of the build has no time-out: a test that hangs would then hold the whole
run. Reads the tests as ctest lists them (ctest --show-only=json-v1), the discovered ones
included, and names every test without a positive TIMEOUT.

Usage: check-timeouts.py <ctest> <build folder>
"""

import json
import subprocess
import sys


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing).get("tests", [])
    if not tests:
        print(f"timeouts: ctest lists no test in {build}")
        return 1
    missing = []
    for test in tests:
        timeout = 0.0
        for prop in test.get("properties", []):
            if prop.get("name") == "TIMEOUT":
                timeout = float(prop.get("value", 0))
        if timeout <= 0:
            missing.append(test["name"])
    for name in missing:
        print(f"timeouts: {name} has no time-out (TIMEOUT)")
    if missing:
        print(f"timeouts: {len(missing)} of {len(tests)} tests without a time-out")
        return 1
    print(f"timeouts: {len(tests)} tests, each with a time-out")
    return 0


if __name__ == "__main__":
    sys.exit(main())
