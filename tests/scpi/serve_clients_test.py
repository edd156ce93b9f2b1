#!/usr/bin/python3
"""adc786 serve as the clients labs use drive it, with the scripts a lab
writes: identify, configure, measure, a scan read while it runs, a finished
scan fetched, the error queue read to 0. PyVISA with pyvisa-py, lxi-tools'
`lxi scpi` for one-shot queries, and PyMeasure with a small instrument class
of the kind its users write; then what generic drivers send (units, MIN and
MAX on queries, the STATus registers, CONF and READ?), and how refusals
answer."""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import ANSWER_TIMEOUT_MS, Server, VisaCase, close_quietly, demo_noise_volts  # noqa: E402

TOLERANCE = 10 * demo_noise_volts() + 2 * 10.0 / 2**20
NR3 = re.compile(r"^[+-]\d\.\d{7}E[+-]\d\d$")
MEASURING = 16


class ServeWithPyVisaAsALab(VisaCase):
    """The lab's script with PyVISA."""

    def test_identify_configure_measure_scan_fetch_and_the_error_queue(self):
        self.assertTrue(self.visa.query("*IDN?").startswith("adc786,Model 786,0,"))
        self.visa.write("SENS:AVER:COUN 4;:VOLT:RANG:LOW -5 V")
        reading = self.visa.query("MEAS:VOLT:DC? (@0)")
        self.assertRegex(reading, NR3, "the digits a reading resolves, as NR3")
        self.assertAlmostEqual(float(reading), 1.25, delta=TOLERANCE)
        # A scan read while it runs.
        self.visa.write("ROUT:SCAN (@0);:TRIG:TIM 10 ms;:TRIG:COUN 100;:INIT")
        readings = []
        while int(self.visa.query("STAT:OPER:COND?")) & MEASURING or int(self.visa.query("DATA:POIN?")):
            n = int(self.visa.query("DATA:POIN?"))
            if n:
                readings += self.visa.query_ascii_values(f"DATA:REM? {n}")
        self.assertEqual(len(readings), 100)
        # A finished scan fetched, as text and as a block; READ? does both.
        self.visa.write("TRIG:COUN 5;:INIT")
        self.assertEqual(self.visa.query("*OPC?"), "1")
        self.assertEqual(len(self.visa.query_ascii_values("FETC?")), 5)
        self.visa.write("FORM REAL,64")
        self.assertEqual(len(self.visa.query_binary_values("READ?", datatype="d", is_big_endian=False)), 5)
        self.visa.write("FORM ASC")
        self.assertEqual(self.errors(), [])

    def test_what_generic_drivers_send(self):
        self.visa.write("ROUT:SCAN (@0)")
        for setting, query, answer in (
                ("TRIG:TIM 2", "TRIG:TIM? MIN", "0.001"),
                ("TRIG:TIM 10 ms", "TRIG:TIM?", "0.01"),
                ("TRIG:TIM 0.001S", "TRIG:TIM?", "0.001"),
                ("ROUT:CHAN:DEL 150 MS", "ROUT:CHAN:DEL?", "0.15"),
                ("VOLT:RANG:LOW -5 V", "VOLT:RANG:LOW?", "-5"),
                ("TRIG:TIM MAX", "TRIG:TIM?", "4294967.295"),
                ("AVER:COUN 8", "AVER:COUN? MAX", "256"),
                ("AVER:COUN 8", "AVER:COUN? MIN", "1")):
            self.visa.write(setting)
            self.assertEqual(self.visa.query(query), answer, setting)
        self.assertEqual(self.errors(), [])
        # CONF and READ? (the DMM pattern), and MEAS? without a list.
        self.visa.write("AVER:COUN 1;:CONF:VOLT:DC (@0)")
        self.assertEqual(self.visa.query("CONF?"), '"VOLT:DC (@0)"')
        self.visa.write("TRIG:TIM MIN")
        self.assertAlmostEqual(self.visa.query_ascii_values("READ?")[0], 1.25, delta=TOLERANCE)
        self.assertAlmostEqual(float(self.visa.query("MEAS?")), 1.25, delta=TOLERANCE)
        # IEEE 488.2 and SCPI status.
        self.visa.write("*SRE 4;:BOGUS")
        self.assertEqual(int(self.visa.query("*STB?")) & 0x44, 0x44, "MSS with the error queue enabled")
        self.visa.write("*CLS;*SRE 0;:STAT:PRES")
        self.assertEqual(self.visa.query("STAT:OPER?;:STAT:OPER:ENAB?;:STAT:QUES?;:STAT:QUES:COND?"), "0;0;0;0")
        self.assertEqual(self.errors(), [])

    def test_refused_queries_answer_nothing(self):
        # No run yet: FETCh? has nothing, and says so in the queue alone.
        self.assertEqual(self.visa.query("FETC?;:SYST:VERS?"), "1999.0")
        self.visa.write("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN INF;:INIT")
        self.assertEqual(self.visa.query("MEAS? (@0);*TST?;CAL?;:SYST:VERS?"), "1999.0")
        self.visa.write("ABOR")
        codes = [int(entry.split(",")[0]) for entry in self.errors()]
        self.assertEqual(codes, [-230, -221, -221, -221])

    def test_reset_and_clear_cancel_a_pending_opc(self):
        for cancel in ("*RST", "*CLS"):
            self.visa.write("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 20;:INIT;*OPC")
            self.visa.write(cancel)
            self.visa.write("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 2;:INIT")
            self.visa.query("*OPC?")
            self.assertEqual(int(self.visa.query("*ESR?")) & 1, 0, cancel)

    def test_an_abort_on_the_line_of_a_waiting_opc_ends_the_run_at_once(self):
        self.visa.write("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN INF;:INIT")
        started = time.monotonic()
        self.assertEqual(self.visa.query("*OPC?;:ABOR;:STAT:OPER:COND?"), "1;0")
        self.assertLess(time.monotonic() - started, 5, "*OPC? waited for the buffer to fill")
        self.assertEqual(self.errors(), [])

    def test_a_block_header_swallows_its_line_only(self):
        self.visa.write("AVER:COUN #9999999999")
        self.assertTrue(self.visa.query("*IDN?").startswith("adc786,"))
        self.assertEqual(self.errors(), ['-168,"Block data not allowed"'])

    def test_the_delay_warning_only_where_a_scan_changes_input(self):
        self.visa.write("ROUT:SCAN (@1);:ROUT:CHAN:DEL MIN;:TRIG:TIM MIN;:TRIG:COUN 3;:INIT;*WAI")
        self.assertEqual(self.errors(), [])
        self.visa.write("ROUT:SCAN (@0,1);:ROUT:CHAN:DEL MIN;:TRIG:TIM MIN;:TRIG:COUN 3;:INIT;*WAI")
        self.assertEqual([e.split(",")[0] for e in self.errors()], ["1"])


class ServeWithLxi(unittest.TestCase):
    """One-shot queries as `lxi scpi --raw` sends them, each a connection."""

    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.stop)

    def lxi(self, command):
        # Each call is a client of its own: wait until the last one is seen gone.
        deadline = time.monotonic() + 60
        while True:
            done = subprocess.run(["lxi", "scpi", "--raw", "-a", self.server.host, "-p", str(self.server.port),
                                   "-t", str(ANSWER_TIMEOUT_MS // 1000), command],
                                  capture_output=True, text=True, timeout=120)
            answer = done.stdout.strip()
            if "in use by another client" not in answer or time.monotonic() > deadline:
                return answer
            time.sleep(0.05)

    def test_a_lab_script_of_one_shot_queries(self):
        self.assertTrue(self.lxi("*IDN?").startswith("adc786,Model 786,0,"))
        self.lxi("AVER:COUN 4")
        self.assertEqual(self.lxi("AVER:COUN?"), "4", "the settings stay between connections")
        self.assertAlmostEqual(float(self.lxi("MEAS? (@0)")), 1.25, delta=TOLERANCE)
        self.lxi("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 5")
        readings = self.lxi("READ?").split(",")
        self.assertEqual(len(readings), 5)
        self.lxi("BOGUS")
        self.assertEqual(self.lxi("SYST:ERR?"), '-113,"Undefined header;BOGUS"')
        self.assertEqual(self.lxi("SYST:ERR?"), '0,"No error"')


class ServeWithPyMeasure(unittest.TestCase):
    """A PyMeasure instrument class as its users write one."""

    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.stop)
        from pymeasure.adapters import VISAAdapter
        from pymeasure.instruments import Instrument

        class Adc786(Instrument):
            averaging = Instrument.control("AVER:COUN?", "AVER:COUN %d", "conversions per reading")
            voltage = Instrument.measurement("MEAS?", "code 0 in volts")
            points = Instrument.measurement("DATA:POIN?", "readings waiting")

            def __init__(self, adapter, **kwargs):
                super().__init__(adapter, "Model 786", **kwargs)

            def errors(self):
                found = []
                while True:
                    code, text = self.values("SYST:ERR?", cast=str, separator=",")[:2]
                    if int(code) == 0:
                        return found
                    found.append((int(code), text))

        adapter = VISAAdapter(f"TCPIP::{self.server.host}::{self.server.port}::SOCKET", visa_library="@py",
                              read_termination="\n", write_termination="\n", timeout=ANSWER_TIMEOUT_MS)
        self.adc = Adc786(adapter)
        self.addCleanup(lambda: close_quietly(adapter.connection))

    def test_a_lab_script(self):
        adc = self.adc
        self.assertTrue(adc.id.startswith("adc786,Model 786,0,"))
        adc.reset()
        adc.clear()
        adc.averaging = 16
        self.assertEqual(adc.averaging, 16)
        self.assertAlmostEqual(adc.voltage, 1.25, delta=TOLERANCE)
        adc.write("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 50;:INIT")
        readings = []
        while int(adc.ask("STAT:OPER:COND?")) & MEASURING or adc.points:
            n = int(adc.points)
            if n:
                readings += adc.values(f"DATA:REM? {n}")
        self.assertEqual(len(readings), 50)
        adc.write("TRIG:COUN 5;:INIT")
        self.assertEqual(adc.ask("*OPC?").strip(), "1")
        self.assertEqual(len(adc.values("FETC?")), 5)
        adc.write("BOGUS")
        self.assertEqual([code for code, _ in adc.errors()], [-113])
        self.assertEqual(adc.errors(), [])


if __name__ == "__main__":
    unittest.main()
