#!/usr/bin/python3
"""adc786 as its own remote client: probe, info, read and scan with
--remote against adc786 serve on loopback print what the same command
prints next to the board, byte for byte, on a noise-free board with steady
inputs (only what the clock decides is set aside: the start time, a
reading's time, a calibration's milliseconds); the ends a run can have
give the same status and end line; a lost connection ends the run with
its own, every scan received written."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import ADC786, DEMO_DIR, DRIVER_DIR, Server  # noqa: E402

RUN_TIMEOUT = 120.0
# The demo board without its noise: steady inputs then read the same code
# every time, here and on the server.
QUIET_BOARD = re.sub(r"(?m)^noise_uv\s*=.*$", "noise_uv = 0", open(os.path.join(DEMO_DIR, "nt786sim.cfg")).read())
# Steady inputs only: a sine would read by the time it is read at.
STEADY_CODES = "0,1,2,16,31"
LOST_STATUS = 4


def clock_free(text):
    """What the clock decides, set aside: the start time, the times of
    read's lines (and scan's), its elapsed time, a calibration's
    milliseconds, the drift over those times, late scans."""
    text = re.sub(r"(?m)^# start: .*$", "# start: -", text)
    text = re.sub(r"calibration \d+ ms", "calibration - ms", text)
    text = re.sub(r'"calibration_ms": \d+', '"calibration_ms": -', text)
    text = re.sub(r"(?m)^(\d+),\d+\.\d{6},", r"\1,-,", text)       # read's csv rows
    text = re.sub(r"(?m)^ +\d+\.\d{6} ", "  - ", text)            # read's text lines
    text = re.sub(r"readings in \d+\.\d{3} s", "readings in - s", text)
    # How late a busy machine made a run's scans: the scan's csv line and
    # its warning (a served board's scans carry their grid times).
    text = re.sub(r"(?m)^(# late: .*| *adc786 scan: warning: .* scans started late, .*)\n", "", text)
    # The drift is the slope over the readings' times.
    text = re.sub(r"drift_uV_per_h=\S+", "drift_uV_per_h=-", text)
    text = re.sub(r"(?m)^( +\d+(?: +\S+){8}) +\S+( +\d+)$", r"\1 -\2", text)  # the table's drift
    return text


def finish(run, seen):
    """The rest of a started command's output, after the lines already
    read from its buffered standard output, and its standard error."""
    rest = run.stdout.read()
    err = run.stderr.read()
    run.wait(RUN_TIMEOUT)
    return "".join(seen) + rest, err


class Local:
    """A folder of the same board and settings, where the command runs next to its own board."""

    def __init__(self, sim_config):
        self.folder = tempfile.mkdtemp(prefix="adc786-local.")
        shutil.copy(os.path.join(DEMO_DIR, "786ewin.cfg"), self.folder)
        with open(os.path.join(self.folder, "nt786sim.cfg"), "w") as f:
            f.write(sim_config)

    def env(self):
        env = dict(os.environ)
        env.pop("ADC786_DRIVER", None)
        env["LD_LIBRARY_PATH"] = DRIVER_DIR
        return env

    def run(self, args):
        done = subprocess.run([ADC786, *args], cwd=self.folder, env=self.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=RUN_TIMEOUT)
        return done.returncode, done.stdout, done.stderr

    def start(self, args):
        return subprocess.Popen([ADC786, *args], cwd=self.folder, env=self.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class RemoteCase(unittest.TestCase):
    sim_config = QUIET_BOARD

    def setUp(self):
        self.server = Server(sim_config=self.sim_config)
        self.addCleanup(self.server.stop)
        # The client runs in a folder of its own, with the same settings;
        # the local command in another, on a board of its own.
        self.client = Local(self.sim_config)
        self.local = Local(self.sim_config)
        self.addCleanup(self.client.close)
        self.addCleanup(self.local.close)
        self.remote = f"{self.server.host}:{self.server.port}"

    def both(self, args):
        here = self.local.run(args)
        there = self.client.run([*args, "--remote", self.remote])
        return here, there

    def assertSameOutput(self, args):
        here, there = self.both(args)
        self.assertEqual(here[0], there[0], f"{args}: statuses; remote said:\n{there[2]}")
        self.assertEqual(clock_free(here[1]), clock_free(there[1]), f"{args}: standard output")
        self.assertEqual(clock_free(here[2]), clock_free(there[2]), f"{args}: standard error")
        return here, there


class SameOutput(RemoteCase):
    def test_scan_as_csv_and_text(self):
        for args in (["scan", "--codes", STEADY_CODES, "--rate", "max", "--scans", "3", "--delay", "300",
                      "--format", "csv"],
                     ["scan", "--codes", "16", "--rate", "max", "--scans", "300", "--averaging", "4",
                      "--range", "unipolar", "--units", "uV"],
                     ["scan", "--points", "2", "--rate", "1", "--scans", "3", "--delay", "300", "--format", "csv"]):
            here, _ = self.assertSameOutput(args)
            self.assertEqual(here[0], 0, here[2])
        # The csv holds what the board read, not only the same as here.
        _, there = self.both(["scan", "--codes", "0,16", "--scans", "2", "--rate", "1", "--format", "csv", "-q"])
        self.assertIn("\n1,0.000000,1250.000,2047.996\n2,1.000000,1250.000,2047.996\n", there[1])
        self.assertTrue(there[1].endswith("\n# end: 2 scans (complete)\n"), there[1])

    def test_read_with_its_statistics(self):
        for args in (["read", "--count", "20", "--channel", "1", "--sub", "15", "--format", "csv"],
                     ["read", "--count", "5", "--averaging", "7", "--range", "unipolar"],
                     ["read", "--count", "5", "--averaging", "3", "--format", "csv"]):
            here, _ = self.assertSameOutput(args)
            self.assertEqual(here[0], 0, here[2])
            self.assertIn("  bits  drift uV/h  failed", here[2])

    def test_info_and_probe(self):
        for args in (["info"], ["info", "--format", "json"], ["probe"]):
            here, _ = self.assertSameOutput(args)
            self.assertEqual(here[0], 0, here[2])

    def test_refusals_as_here(self):
        # A rate above the set-up's limit is refused with the limit named, a
        # delay below the settling time warned about, as next to the board.
        here, _ = self.assertSameOutput(["scan", "--codes", "0-3", "--rate", "100", "--scans", "2"])
        self.assertEqual(here[0], 1)
        self.assertIn("above the maximum", here[2])
        # A delay below the settling time is warned about as here (the
        # values read unsettled depend on the time each point is read at).
        here, there = self.both(["scan", "--codes", "0,1", "--rate", "max", "--scans", "2", "--delay", "0"])
        warnings = [[l for l in side[2].splitlines() if "below the settling time" in l] for side in (here, there)]
        self.assertEqual(here[0], there[0])
        self.assertEqual(len(warnings[0]), 1, here[2])
        self.assertEqual(warnings[0], warnings[1])
        # --address names a board here; the served board's is the server's.
        status, _, err = self.client.run(["scan", "--remote", self.remote, "--address", "560"])
        self.assertEqual(status, 1)
        self.assertIn("--address excludes --remote", err)


class RunEnds(RemoteCase):
    def run_to_its_end(self, sim_config, args):
        """The command here and there on a board set up as sim_config."""
        server = Server(sim_config=sim_config)
        self.addCleanup(server.stop)
        local = Local(sim_config)
        client = Local(sim_config)
        self.addCleanup(local.close)
        self.addCleanup(client.close)
        return local.run(args), client.run([*args, "--remote", f"{server.host}:{server.port}"])

    def test_digital_input_and_a_silent_converter(self):
        # The input comes on within a few hundred results, the converter
        # stops after some thousand: how many scans come before depends on
        # how many results each side read first, not the end itself.
        for key, value, status, end in (("digital_input", "after 3000", 2, "(stopped by the digital input)"),
                                        ("fault", "stop_after 6000", 3, "(the converter stopped answering)")):
            sim = re.sub(rf"(?m)^{key}\s*=.*$", f"{key} = {value}", QUIET_BOARD)
            here, there = self.run_to_its_end(
                sim, ["scan", "--codes", "0", "--rate", "max", "--continuous", "--format", "csv"])
            for side, result in (("here", here), ("remote", there)):
                self.assertEqual(result[0], status, f"{side}: {result[2]}")
                last = result[1].splitlines()[-1]
                self.assertTrue(last.endswith(" scans " + end), f"{side}: {last}")
                scans = int(re.match(r"# end: (\d+) scans", last).group(1))
                self.assertEqual(len([l for l in result[1].splitlines() if l[:1].isdigit()]), scans, side)
            told = [re.sub(r"\d+ scans", "N scans", r[2].splitlines()[-1]) for r in (here, there)]
            self.assertEqual(told[0], told[1])

    def test_stop_writes_every_scan_completed(self):
        run = self.client.start(["scan", "--remote", self.remote, "--codes", "0", "--rate", "500", "--continuous",
                                 "--format", "csv"])
        seen = [run.stdout.readline()]
        self.assertEqual(seen[0], "# adc786: scan\n")
        while not seen[-1][:1].isdigit():
            seen.append(run.stdout.readline())
        run.send_signal(signal.SIGINT)
        out, err = finish(run, seen)
        self.assertEqual(run.returncode, 130, err)
        last = out.splitlines()[-1]
        match = re.match(r"# end: (\d+) scans \(stopped by Ctrl\+C\)$", last)
        self.assertTrue(match, last)
        self.assertEqual(len([l for l in out.splitlines() if l[:1].isdigit()]), int(match.group(1)))
        self.assertIn(f"adc786 scan: stopped by Ctrl+C: {match.group(1)} scans completed", err)
        # The server took the run's end and serves the next client.
        status, out, _ = self.client.run(["probe", "--remote", self.remote])
        self.assertEqual(status, 0)

    def test_a_lost_connection_has_its_own_end(self):
        run = self.client.start(["scan", "--remote", self.remote, "--codes", "0", "--rate", "1000", "--continuous",
                                 "--format", "csv"])
        seen = []
        while sum(l[:1].isdigit() for l in seen) < 200:
            line = run.stdout.readline()
            self.assertTrue(line, "the run ended early")
            seen.append(line)
        self.server.process.kill()
        out, err = finish(run, seen)
        self.assertEqual(run.returncode, LOST_STATUS, err)
        last = out.splitlines()[-1]
        match = re.match(r"# end: (\d+) scans \(the connection to the server was lost\)$", last)
        self.assertTrue(match, last)
        scans = int(match.group(1))
        self.assertGreaterEqual(scans, 200)
        # Every scan received is there, whole and in order.
        numbers = [int(l.split(",")[0]) for l in out.splitlines() if l[:1].isdigit()]
        self.assertEqual(numbers, list(range(1, scans + 1)))
        self.assertRegex(err, rf"adc786 scan: the connection to {re.escape(self.remote)} was lost \([^)]+\): "
                              rf"{scans} scans completed, written to standard output")
        # And a server that is gone fails the next command (its port may
        # already be another test's server's: the reason is not asked).
        status, _, err = self.client.run(["read", "--remote", self.remote, "--count", "1"])
        self.assertEqual(status, 1)
        self.assertIn(f"adc786 read: ", err)
        self.assertIn(self.remote, err)

    def test_a_read_that_loses_its_server(self):
        run = self.client.start(["read", "--remote", self.remote])
        seen = [run.stdout.readline() for _ in range(20)]
        self.assertTrue(all(seen), seen)
        self.server.process.kill()
        out, err = finish(run, seen)
        self.assertEqual(run.returncode, LOST_STATUS, err)
        # The statistics of every reading written, then the line that says why it ended.
        lines = out.splitlines()
        self.assertIn(f"{len(lines)} readings in ", err)
        self.assertRegex(err.splitlines()[-1], rf"^adc786 read: the connection to {re.escape(self.remote)} was lost "
                                               r"\([^)]+\)(, and connecting again failed: [^;]+)?; the readings "
                                               r"before it are written")
        self.assertEqual(len([l for l in err.splitlines() if l.startswith("adc786 read: ")]), 2, err)

    def test_waits_longer_than_the_idle_timeout_connect_again(self):
        # A server that closes idle clients after 2 s, and a remote read and
        # scan that wait 3 s between readings or bursts.
        server = Server(args=("--listen", "127.0.0.1:0", "--idle-timeout", "2s"), sim_config=QUIET_BOARD)
        self.addCleanup(server.stop)
        remote = f"{server.host}:{server.port}"
        status, out, err = self.client.run(["read", "--remote", remote, "--count", "2", "--interval", "3000", "-q"])
        self.assertEqual(status, 0, err)
        self.assertEqual(len(out.splitlines()), 2, out)
        run = self.client.start(["scan", "--remote", remote, "--codes", "0", "--rate", "100", "--scans", "2",
                                 "--every", "3s", "--format", "csv", "-q"])
        # Stopped in the wait after the third burst's two scans.
        seen = []
        while "# burst 3: " not in "".join(seen) or not seen[-1].startswith("2,"):
            seen.append(run.stdout.readline())
            self.assertTrue(seen[-1], "the bursts ended early")
        run.send_signal(signal.SIGINT)
        out, err = finish(run, seen)
        self.assertEqual(run.returncode, 130, err)
        self.assertTrue(server.wait_for_line(re.compile(r"disconnected: nothing received for 2 s")))
        # Every burst before the stop has its two scans.
        self.assertIn("# burst 2: ", out)
        self.assertEqual(out.split("# burst 2: ")[1].split("# burst 3: ")[0].count("\n1,"), 1, out)

    def test_a_server_in_use_refuses(self):
        holder = self.server.connect()
        self.assertTrue(holder.ask("*IDN?").startswith("adc786,"))
        status, out, err = self.client.run(["info", "--remote", self.remote])
        self.assertEqual(status, 1)
        self.assertEqual(out, "")
        self.assertIn(f"adc786 info: {self.remote} refused the connection: the board is in use by another client", err)
        holder.sock.close()


if __name__ == "__main__":
    unittest.main()
