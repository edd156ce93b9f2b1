#!/usr/bin/python3
"""adc786 serve as a PyVISA client sees it: identity, readings of the demo
board's inputs, settings, the error queue, one client at a time, and the
ways the server starts and ends."""

import os
import re
import signal
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import IN_USE, Server, close_quietly, demo_inputs, demo_noise_volts  # noqa: E402

EXIT_ERROR = 1
EXIT_STOPPED = 130


class ServeWithPyVisa(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.stop)
        self.visa = self.server.visa()
        self.addCleanup(close_quietly, self.visa)

    def test_identity(self):
        self.assertRegex(self.visa.query("*IDN?"), r"^adc786,Model 786,0,\d+\.\d+\.\d+$")
        self.assertEqual(self.visa.query("SYST:VERS?"), "1999.0")

    def test_a_reading_of_each_demo_input_lies_within_its_noise(self):
        # Ten times the rms noise, one count (10 V / 2^20) and the settling's
        # last count.
        tolerance = 10 * demo_noise_volts() + 2 * 10.0 / 2**20
        inputs = demo_inputs()
        self.assertGreaterEqual(len(inputs), 4)
        for code, signal_ in sorted(inputs.items()):
            volts = float(self.visa.query(f"MEAS? (@{code})"))
            if signal_[0] == "dc":
                self.assertAlmostEqual(volts, signal_[1], delta=tolerance, msg=f"input {code}")
            else:
                _, amplitude, offset = signal_
                self.assertLessEqual(abs(volts - offset), amplitude + tolerance, msg=f"input {code}")
            # The same input again: no settling needed, the same level.
            if signal_[0] == "dc":
                again = self.visa.query_ascii_values(f"MEASure:VOLTage:DC? (@{code})")[0]
                self.assertAlmostEqual(again, signal_[1], delta=tolerance)
        self.assertEqual(self.visa.query("SYST:ERR?"), '0,"No error"')

    def test_settings_read_back(self):
        self.visa.write("*RST;*CLS")
        self.visa.write("VOLT:RANG:LOW 0;:AVER:COUN 16;:ROUT:SCAN (@0:3,8);:ROUT:CHAN:DEL 0.2")
        self.visa.write("TRIG:COUN INF;:FORM REAL,64")
        self.assertEqual(self.visa.query("VOLT:RANG:LOW?;:AVER:COUN?;:ROUT:SCAN?"), "0;16;(@0,1,2,3,8)")
        self.assertEqual(self.visa.query("ROUT:CHAN:DEL?;:TRIG:COUN?;:FORM?"), "0.2;+9.9E+37;REAL,64")
        self.visa.write("TRIG:TIM MIN")
        shortest = float(self.visa.query("TRIG:TIM?"))
        self.visa.write(f"TRIG:TIM {shortest / 2}")
        error = self.visa.query("SYST:ERR?")
        self.assertTrue(error.startswith('-222,"Data out of range;the shortest period of this set-up is '), error)
        self.assertAlmostEqual(float(re.search(r"is (\S+) s", error).group(1)), shortest)
        # A reading in the unipolar range, as the board was calibrated for it.
        self.assertAlmostEqual(float(self.visa.query("MEAS? (@2)")), 4.096, delta=0.001)
        self.visa.write("*RST")
        self.assertEqual(self.visa.query("VOLT:RANG:LOW?;:AVER:COUN?;:ROUT:SCAN?;:FORM?"), "-5;1;(@0,1,2,3);ASC")
        self.assertEqual(self.visa.query("SYST:ERR:COUN?"), "0")

    def test_the_error_queue_after_bad_commands(self):
        self.visa.write("*CLS")
        for line in ("FOO:BAR", "AVER:COUN 1000", "AVER:COUN ten", "ROUT:SCAN (@40)", "ROUT:SCAN",
                     "*ESE", "VOLT:RANG:LOW 3", "SYST:ERR"):
            self.visa.write(line)
        self.assertEqual(self.visa.query("SYST:ERR:COUN?"), "8")
        errors = [self.visa.query("SYST:ERR?") for _ in range(9)]
        self.assertEqual(errors, [
            '-113,"Undefined header;FOO:BAR"',
            '-222,"Data out of range;1 to 256"',
            '-141,"Invalid character data"',
            '-222,"Data out of range;codes 0 to 31, at most 32 of them"',
            '-109,"Missing parameter"',
            '-109,"Missing parameter"',
            '-224,"Illegal parameter value;-5 or 0"',
            '-113,"Undefined header;SYST:ERR"',
            '0,"No error"',
        ])
        # Command and execution errors, no query or device errors.
        self.assertEqual(int(self.visa.query("*ESR?")) & 0x3C, 0x30)
        # Thirty-two entries, the last telling of the overflow.
        for _ in range(40):
            self.visa.write("NO:SUCH:COMMAND")
        self.assertEqual(self.visa.query("SYST:ERR:COUN?"), "32")
        errors = [self.visa.query("SYST:ERR?") for _ in range(32)]
        self.assertEqual(errors[:31], ['-113,"Undefined header;NO:SUCH:COMMAND"'] * 31)
        self.assertEqual(errors[31], '-350,"Queue overflow"')
        self.assertEqual(self.visa.query("SYST:ERR?"), '0,"No error"')

    def test_a_second_client_is_refused_and_the_first_goes_on(self):
        self.assertTrue(self.visa.query("*IDN?").startswith("adc786,"))
        second = self.server.visa()
        try:
            self.assertEqual(second.read(), IN_USE)
        finally:
            second.close()
        raw = self.server.connect()
        self.assertEqual(raw.read_line(), IN_USE)
        self.assertTrue(raw.at_end(), "the refused connection is closed")
        raw.close()
        self.assertTrue(self.visa.query("*IDN?").startswith("adc786,"))
        self.visa.close()
        self.server.connect_when_free().close()

    def test_sigterm_ends_the_server_and_its_client(self):
        self.assertTrue(self.visa.query("*IDN?").startswith("adc786,"))
        raw = self.server.connect()  # refused, still lingering
        self.server.signal(signal.SIGTERM)
        self.assertEqual(self.server.wait_exit(), EXIT_STOPPED)
        self.assertEqual(self.server.lines[-1], "adc786 serve: stopped")
        self.assertIn("disconnected: the server stops", "\n".join(self.server.lines))
        raw.close()


class ServeStartAndEnd(unittest.TestCase):
    def run_server(self, args, sim_config=None):
        server = Server(args, sim_config=sim_config, wait=False)
        self.addCleanup(server.stop)
        return server

    def test_sigint_and_sighup_end_it_as_sigterm_does(self):
        for number in (signal.SIGINT, signal.SIGHUP):
            server = Server()
            try:
                client = server.connect()
                self.assertTrue(client.ask("*IDN?").startswith("adc786,"))
                server.signal(number)
                self.assertEqual(server.wait_exit(), EXIT_STOPPED, signal.Signals(number).name)
                self.assertTrue(client.at_end())
            finally:
                server.stop()

    def test_loopback_needs_no_warning_and_any_other_address_warns_once(self):
        quiet = Server()
        quiet.stop()
        self.assertFalse([line for line in quiet.lines if "warning" in line], quiet.lines)
        loud = Server(("--listen", "0.0.0.0:0"))
        try:
            warnings = [line for line in loud.lines if "warning" in line]
            self.assertEqual(len(warnings), 1, loud.lines)
            self.assertIn("anyone who can reach it can drive the board", warnings[0])
            client = RawConnection(("127.0.0.1", loud.port))
            self.assertTrue(client.ask("*IDN?").startswith("adc786,"))
            client.close()
        finally:
            loud.stop()

    def test_ipv6_loopback(self):
        try:
            probe = socket.socket(socket.AF_INET6)
            probe.bind(("::1", 0))
            probe.close()
        except OSError:
            self.skipTest("no IPv6 loopback here")
        server = Server(("--listen", "[::1]:0"))
        try:
            self.assertEqual(server.host, "[::1]")
            client = RawConnection(("::1", server.port), socket.AF_INET6)
            self.assertTrue(client.ask("*IDN?").startswith("adc786,"))
            client.close()
        finally:
            server.stop()

    def test_no_board_ends_with_status_1_before_listening(self):
        server = self.run_server(("--listen", "127.0.0.1:0"), sim_config="address = none\n")
        self.assertEqual(server.wait_exit(), EXIT_ERROR)
        self.assertFalse([line for line in server.lines if "listening" in line])
        self.assertIn("no Model 786 answers at address 560", "\n".join(server.lines))

    def test_an_address_in_use_or_malformed_ends_with_status_1(self):
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        self.addCleanup(holder.close)
        port = holder.getsockname()[1]
        server = self.run_server(("--listen", f"127.0.0.1:{port}"))
        self.assertEqual(server.wait_exit(), EXIT_ERROR)
        self.assertRegex("\n".join(server.lines), rf"adc786 serve: cannot listen on 127.0.0.1:{port}: ")
        for bad in ("127.0.0.1", "example.org:5025", "127.0.0.1:70000", "::1:5025"):
            server = self.run_server(("--listen", bad))
            self.assertEqual(server.wait_exit(), EXIT_ERROR, bad)
            self.assertIn("--listen", "\n".join(server.lines), bad)


class RawConnection:
    def __init__(self, address, family=socket.AF_INET):
        self.sock = socket.socket(family)
        self.sock.settimeout(30)
        self.sock.connect(address)
        self.file = self.sock.makefile("rwb")

    def ask(self, line):
        self.file.write(line.encode() + b"\n")
        self.file.flush()
        return self.file.readline().decode().rstrip("\n")

    def close(self):
        self.file.close()
        self.sock.close()


if __name__ == "__main__":
    unittest.main()
