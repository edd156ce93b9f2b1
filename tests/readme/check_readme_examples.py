#!/usr/bin/python3
"""Runs the README's examples on the demo board and compares what they print.

Every ```console block of README.md and of the pages under doc/ is one session in a fresh folder that
holds the demo's files: each "$ " line is a command (run by bash, with the
build's adc786 first on PATH and the simulated board chosen), and the lines
below it, up to the next command, are what it prints on standard output
and standard error. A line "..." stands for any number of lines. Numbers
may differ by the board's noise and the machine's timing (a calibration's
milliseconds by a quarter); times of day are never compared.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

NUMBER = re.compile(r"[-+]?\d+(?:\.\d+)?")
CALIBRATION = re.compile(r"calibration (\d+) ms")
LATE_SCANS = re.compile(r"^# late: | scans started late, more than ")
TIME_OF_DAY = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?[+-]\d\d:\d\d")


def blocks(readme):
    """The console blocks, as lists of (command, expected lines)."""
    found, current, inside = [], None, False
    for line in readme.splitlines():
        if not inside and line.strip() == "```console":
            inside, current = True, []
        elif inside and line.strip() == "```":
            inside = False
            found.append(current)
        elif inside:
            if line.startswith("$ "):
                current.append((line[2:], []))
            elif current:
                current[-1][1].append(line)
    return found


def close_enough(expected, actual):
    if "." in expected:
        e, a = float(expected), float(actual)
        return abs(e - a) <= max(0.05, 0.01 * abs(e))
    e, a = int(expected), int(actual)
    return abs(e - a) <= max(1, abs(e) // 100)


def line_matches(expected, actual):
    expected = TIME_OF_DAY.sub("<time>", expected)
    actual = TIME_OF_DAY.sub("<time>", actual)
    # How long a calibration took is measured on this machine, and a busy one
    # makes it longer: within a quarter.
    e, a = CALIBRATION.search(expected), CALIBRATION.search(actual)
    if e and a:
        if abs(int(e.group(1)) - int(a.group(1))) > int(e.group(1)) // 4:
            return False
        expected, actual = CALIBRATION.sub("calibration <ms>", expected), CALIBRATION.sub("calibration <ms>", actual)
    if NUMBER.sub("#", expected) != NUMBER.sub("#", actual):
        return False
    return all(close_enough(e, a) for e, a in zip(NUMBER.findall(expected), NUMBER.findall(actual)))


def output_matches(expected, actual):
    """expected may hold "..." lines, each standing for any lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(output_matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and line_matches(expected[0], actual[0]) and output_matches(expected[1:], actual[1:])


def main():
    source, build = sys.argv[1], os.path.abspath(sys.argv[2])
    pages = ["README.md"] + sorted(os.path.join("doc", name) for name in os.listdir(os.path.join(source, "doc"))
                                   if name.endswith(".md"))
    sessions = []
    for page in pages:
        with open(os.path.join(source, page)) as f:
            sessions += [(page, session) for session in blocks(f.read())]
    if not sessions:
        print("no ```console examples found: the pages or this reader changed")
        return 1
    env = dict(os.environ, PATH=build + os.pathsep + os.environ.get("PATH", ""), ADC786_DRIVER="sim",
               LC_ALL="C")
    failures = 0
    for page, session in sessions:
        folder = tempfile.mkdtemp(prefix="adc786-readme-")
        try:
            for name in os.listdir(os.path.join(source, "demo")):
                shutil.copy(os.path.join(source, "demo", name), folder)
            for command, expected in session:
                run = subprocess.run(["bash", "-c", command], cwd=folder, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, timeout=300)
                # A loaded machine may make a run's scans late, which its end
                # then tells; the examples show runs on time.
                actual = [line for line in run.stdout.splitlines() if not LATE_SCANS.search(line)]
                if not output_matches(expected, actual):
                    failures += 1
                    print(f"{page} example: $ {command}\n--- the page shows\n" + "\n".join(expected) +
                          "\n--- the demo board gave\n" + "\n".join(actual) + "\n")
        finally:
            shutil.rmtree(folder)
    print(f"{sum(len(s) for _, s in sessions)} examples in {len(pages)} pages, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
