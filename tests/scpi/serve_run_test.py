#!/usr/bin/python3
"""Runs of adc786 serve as a PyVISA client drives them: read with
DATA:REMove? while they go on (text and REAL,64 blocks), FETCh? after their
end, ABORt, *OPC? waiting for a run while the server goes on serving, the
operation status, the digital input, a full readings buffer, and a client
that disconnects in the middle of a run."""

import os
import re
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import Server, VisaCase, close_quietly, demo_inputs, demo_noise_volts  # noqa: E402

MEASURING = 16
ENDED_BY_INPUT = 256
RUN_TIMEOUT = 120.0
# Ten times the rms noise, and a count either side.
TOLERANCE = 10 * demo_noise_volts() + 2 * 10.0 / 2**20


def wait_until(condition, what, timeout=RUN_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)


def condition_of(visa):
    return int(visa.query("STAT:OPER:COND?"))


def read_while_running(visa, binary, portion=500):
    """Every reading of the run, taken with DATA:REMove? as they come,
    until the run has ended and nothing waits."""
    readings = []
    deadline = time.monotonic() + RUN_TIMEOUT
    while time.monotonic() < deadline:
        # The condition first: once it says the run has ended, the points
        # counted after it are all there will be.
        running = condition_of(visa) & MEASURING
        waiting = int(visa.query("DATA:POIN?"))
        if waiting == 0 and not running:
            return readings
        if waiting == 0:
            continue
        query = f"DATA:REM? {min(waiting, portion)}"
        if binary:
            part = visa.query_binary_values(query, datatype="d", is_big_endian=False)
        else:
            part = visa.query_ascii_values(query)
        assert 0 < len(part) <= min(waiting, portion), (len(part), waiting)
        readings.extend(part)
    raise AssertionError(f"the run did not end; {len(readings)} readings so far")


class ServeRuns(VisaCase):
    # --- a four-point scan of 1000 scans, read while it runs ---------------

    # A board whose input 3 rises the whole test long, without noise: a sine
    # of 4 V at 0.005 Hz, which rises from the driver's start for 50 s, at
    # least three counts between two conversions for the first 40 s. Every
    # reading is then above the one before it, however late a scan starts on
    # a busy machine, and a reading out of its place or doubled is not.
    RISING_BOARD = "address = 560\nclock = 3.58MHz\nnoise_uv = 0\ninput.3 = sine 4.0 0.005\n"

    def scan_read_while_it_runs(self, binary):
        # The four points on the one rising input: no input change, so no
        # settling wait is needed between them.
        server = Server(sim_config=self.RISING_BOARD)
        self.addCleanup(server.stop)
        visa = server.visa()
        self.addCleanup(close_quietly, visa)
        visa.write("ROUT:SCAN (@3,3,3,3);:ROUT:CHAN:DEL 0;:TRIG:TIM MIN;:TRIG:COUN 1000")
        if binary:
            visa.write("FORM REAL,64")
        visa.write("INIT")
        # The points share one input: no warning that the delay is below the
        # settling time, which only a change of input needs.
        self.assertEqual(visa.query("SYST:ERR?"), '0,"No error"')
        self.assertEqual(condition_of(visa) & MEASURING, MEASURING)
        readings = read_while_running(visa, binary)
        # None lost or doubled, and each in its place.
        self.assertEqual(len(readings), 4000)
        for i, volts in enumerate(readings):
            self.assertLessEqual(abs(volts), 4.0, f"reading {i}")
        falls = [i + 1 for i, (a, b) in enumerate(zip(readings, readings[1:])) if b <= a]
        self.assertEqual(falls, [], "readings not above the one before them")
        self.assertEqual(visa.query("DATA:POIN?"), "0")
        self.assertEqual(condition_of(visa), 0)
        self.assertEqual(visa.query("SYST:ERR?"), '0,"No error"')

    def test_a_four_point_scan_read_with_data_remove_in_ascii(self):
        self.scan_read_while_it_runs(binary=False)

    def test_a_four_point_scan_read_with_data_remove_in_real64(self):
        self.scan_read_while_it_runs(binary=True)

    # --- a finished run ------------------------------------------------------

    def test_fetch_after_a_short_run_and_what_a_run_refuses(self):
        # The demo set-up: inputs 0 to 3, 150 ms between points (longer than
        # the 142 ms settling), so every point has settled.
        inputs = demo_inputs()
        self.visa.write("TRIG:COUN 3")
        self.visa.write("INIT")
        self.assertEqual(condition_of(self.visa), MEASURING)
        self.visa.write("INIT;:AVER:COUN 4;:ROUT:SCAN (@1)")
        # Refused queries give no answer element at all.
        self.assertEqual(self.visa.query("FETC?;:SYST:VERS?"), "1999.0")
        self.assertEqual(self.visa.query("MEAS? (@0);:SYST:VERS?"), "1999.0")
        self.assertEqual(self.visa.query("AVER:COUN?;:ROUT:SCAN?"), "1;(@0,1,2,3)")
        conflict = '-221,"Settings conflict;a run is going on; ABORt it first"'
        self.assertEqual(self.errors(), ['-213,"Init ignored;a run is going on"', conflict, conflict,
                                         '-230,"Data corrupt or stale;the run is still going on"', conflict])
        # *OPC? answers once the run has ended.
        self.assertEqual(self.visa.query("*OPC?"), "1")
        self.assertEqual(condition_of(self.visa), 0)
        readings = self.visa.query_ascii_values("FETC?")
        self.assertEqual(len(readings), 12)
        for i, volts in enumerate(readings):
            source = inputs[i % 4]
            if source[0] == "dc":
                self.assertAlmostEqual(volts, source[1], delta=TOLERANCE, msg=f"reading {i}")
            else:
                self.assertLessEqual(abs(volts - source[2]), source[1] + TOLERANCE, msg=f"reading {i}")
        # FETCh? again gives the same; DATA:REMove? then takes them.
        # The text has the digits a reading resolves (NR3, eight of them);
        # the blocks have the doubles themselves.
        self.visa.write("FORM REAL,64")
        exact = self.visa.query_binary_values("FETC?", datatype="d", is_big_endian=False)
        self.assertEqual(len(exact), 12)
        for text, value in zip(readings, exact):
            self.assertAlmostEqual(text, value, delta=1e-7 * max(1.0, abs(value)))
        self.assertEqual(self.visa.query("DATA:POIN?"), "12")
        self.assertEqual(self.visa.query_binary_values("DATA:REM? 12", datatype="d", is_big_endian=False), exact)
        self.assertEqual(self.visa.query("DATA:POIN?"), "0")
        self.assertEqual(self.errors(), [])

    # --- ending a run ----------------------------------------------------------

    def start_endless_run(self, scan="(@0)"):
        self.visa.write(f"ROUT:SCAN {scan};:TRIG:TIM 0.01;:TRIG:COUN INF;:INIT")
        wait_until(lambda: int(self.visa.query("DATA:POIN?")) > 0, "the first readings")
        self.assertEqual(condition_of(self.visa), MEASURING)

    def test_abort_and_reset_end_a_run(self):
        self.start_endless_run()
        self.visa.write("ABOR")
        self.assertEqual(condition_of(self.visa), 0)
        held = int(self.visa.query("DATA:POIN?"))
        self.assertGreater(held, 0)
        self.assertEqual(int(self.visa.query("DATA:POIN?")), held, "nothing comes after ABORt")
        readings = self.visa.query_ascii_values(f"DATA:REM? {held}")
        self.assertEqual(len(readings), held)
        for volts in readings:
            self.assertAlmostEqual(volts, 1.25, delta=TOLERANCE)
        self.start_endless_run()
        self.visa.write("*RST")
        self.assertEqual(condition_of(self.visa), 0)
        self.assertEqual(self.errors(), [])

    def test_opc_query_of_an_endless_run_waits_and_abort_still_ends_it(self):
        self.start_endless_run()
        # *OPC? waits for the run; the server still reads on, and carries
        # out the ABORt that comes meanwhile, which lets *OPC? answer.
        self.visa.write("*OPC?")
        self.visa.write("ABOR")
        self.assertEqual(self.visa.read(), "1")
        self.assertEqual(condition_of(self.visa), 0)
        # *WAI holds the commands after it in the same way.
        self.visa.write("TRIG:COUN 4;:INIT;*WAI;:STAT:OPER:COND?;:DATA:POIN?")
        self.assertEqual(self.visa.read(), "0;4")
        self.assertEqual(self.errors(), [])

    def test_a_disconnect_in_the_middle_of_a_run_ends_it_and_the_next_client_runs(self):
        self.start_endless_run()
        self.visa.close()
        self.server.wait_for_line(re.compile(r"disconnected$"))
        second = self.server.visa()
        self.addCleanup(close_quietly, second)
        wait_until(lambda: second.query("*IDN?").startswith("adc786,"), "the board to be free")
        self.assertEqual(condition_of(second), 0)
        self.assertEqual(second.query("SYST:ERR?"), '0,"No error"')
        second.write("TRIG:COUN 5;:INIT")
        self.assertEqual(second.query("*OPC?"), "1")
        self.assertEqual(second.query("DATA:POIN?"), "5")

    def test_a_client_gone_while_opc_waits_takes_its_readings_with_it(self):
        # Its input ends with *OPC?: the server answers it once the run has
        # ended, then closes; the next client finds none of its readings.
        self.visa.close()
        client = self.server.connect_when_free()
        client.send("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 50;:INIT\n*OPC?\n")
        client.close()
        after = self.server.connect_when_free()
        self.assertEqual(after.ask("STAT:OPER:COND?"), "0")
        self.assertEqual(after.ask("DATA:POIN?"), "0", "the readings went with their client")
        self.assertEqual(after.ask("FETC?;:SYST:ERR?"), '-230,"Data corrupt or stale;no finished run"')
        self.assertEqual(after.ask("SYST:ERR?"), '0,"No error"')
        after.close()

    def test_sigterm_during_a_run_ends_the_run_and_the_server(self):
        self.start_endless_run()
        self.visa.write("*OPC?")  # a waiting command does not hold the server up either
        self.server.signal(signal.SIGTERM)
        self.assertEqual(self.server.wait_exit(), 130)
        self.assertEqual(self.server.lines[-1], "adc786 serve: stopped")

    # --- the run's own ends ------------------------------------------------

    def test_a_full_readings_buffer_stops_the_run_and_keeps_its_readings(self):
        self.visa.write("ROUT:SCAN (@0);:TRIG:TIM MIN;:TRIG:COUN INF;:INIT")
        # Nothing read: *OPC? waits until the buffer, ten seconds of scans or
        # more, is full (longer on a loaded machine: the board keeps time).
        self.visa.timeout = RUN_TIMEOUT * 1000
        self.assertEqual(self.visa.query("*OPC?"), "1")
        self.assertEqual(condition_of(self.visa), 0)
        error = self.visa.query("SYST:ERR?")
        match = re.fullmatch(r'-300,"Device-specific error;readings buffer full: the run stopped after (\d+) '
                             r'scans; take readings with DATA:REMove\? as they come"', error)
        self.assertIsNotNone(match, error)
        scans = int(match.group(1))
        rate = 1 / float(self.visa.query("TRIG:TIM?"))
        self.assertGreaterEqual(scans, 10 * rate)
        self.assertEqual(int(self.visa.query("DATA:POIN?")), scans)
        self.visa.write("FORM REAL,64")
        readings = []
        while len(readings) < scans:
            part = self.visa.query_binary_values("DATA:REM? 5000", datatype="d", is_big_endian=False)
            self.assertTrue(part)
            readings.extend(part)
        self.assertEqual(len(readings), scans)
        self.assertLessEqual(max(abs(v - 1.25) for v in readings), TOLERANCE)
        self.assertEqual(self.visa.query("DATA:POIN?"), "0")


class ServeRunEndedByInput(unittest.TestCase):
    def test_the_digital_input_ends_a_run_and_the_operation_status_says_so(self):
        folder = tempfile.mkdtemp(prefix="adc786-input.")
        self.addCleanup(lambda: os.path.exists(flag) and os.remove(flag))
        self.addCleanup(os.rmdir, folder)
        flag = os.path.join(folder, "active")
        with open(os.path.join(os.environ["ADC786_DEMO_DIR"], "nt786sim.cfg")) as f:
            config = re.sub(r"(?m)^digital_input\s*=.*$", f"digital_input = file {flag}", f.read())
        server = Server(sim_config=config)
        self.addCleanup(server.stop)
        visa = server.visa()
        self.addCleanup(close_quietly, visa)
        visa.write("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN INF;:INIT")
        wait_until(lambda: int(visa.query("DATA:POIN?")) > 0, "the first readings")
        self.assertEqual(condition_of(visa), MEASURING)
        open(flag, "w").close()
        wait_until(lambda: condition_of(visa) == ENDED_BY_INPUT, "the run's end by the digital input")
        self.assertGreater(int(visa.query("DATA:POIN?")), 0)
        os.remove(flag)
        visa.write("TRIG:COUN 2;:INIT")
        self.assertEqual(visa.query("*OPC?"), "1")
        self.assertEqual(condition_of(visa), 0, "a new run clears the bit")


if __name__ == "__main__":
    unittest.main()
