#!/usr/bin/python3
"""What one client of adc786 serve leaves to the next, and the connections
the server meets: a client killed in its run, a reset, a client that
half-closes its side (as nc -N and socat do), a reset connection ahead of a
live one, a client left idle, and a second client while a long command
runs."""

import os
import re
import signal
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import IN_USE, START_TIMEOUT, Server  # noqa: E402

IDENTITY_PREFIX = "adc786,Model 786,0,"


def wait_until(condition, what, timeout=START_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)


def reset(sock):
    """Closes with a reset, as a client that crashed or was killed."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def read_to_end(sock):
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data.decode("latin-1")
        data += chunk


class ServeSessions(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.stop)

    def test_a_killed_clients_readings_never_reach_the_next(self):
        first = self.server.connect()
        first.send("ROUT:SCAN (@0);:TRIG:TIM MIN;:TRIG:COUN 8000;:INIT\n")
        wait_until(lambda: int(first.ask("DATA:POIN?")) >= 500, "the first readings")
        reset(first.sock)
        second = self.server.connect_when_free()
        second.send("*RST;*CLS\n")
        self.assertEqual(second.ask("DATA:POIN?;:STAT:OPER:COND?"), "0;0")
        self.assertEqual(second.ask("DATA:REM? MAX;:SYST:ERR?"), ';0,"No error"')
        self.assertEqual(second.ask("FETC?;:SYST:ERR?"), '-230,"Data corrupt or stale;no finished run"')
        second.close()

    def test_a_finished_runs_readings_go_with_their_client_and_with_a_reset(self):
        first = self.server.connect()
        self.assertEqual(first.ask("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 20;:INIT;*OPC?;:DATA:POIN?"), "1;20")
        self.assertEqual(first.ask("*RST;:DATA:POIN?"), "0", "*RST empties the readings")
        self.assertEqual(first.ask("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 20;:INIT;*OPC?;:DATA:POIN?"), "1;20")
        first.close()
        second = self.server.connect_when_free()
        self.assertEqual(second.ask("DATA:POIN?"), "0")
        self.assertEqual(second.ask("ROUT:SCAN?;:TRIG:COUN?"), "(@0);20", "the settings stay")
        second.close()

    def test_a_half_closed_client_is_answered_then_closed(self):
        for line, check in (
                ("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 30;:INIT;*WAI;:FETC?\n",
                 lambda answer: len(answer.split(",")) == 30),
                ("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 30;:INIT;*OPC?;:DATA:POIN?\n",
                 lambda answer: answer == "1;30"),
                ("TRIG:COUN 30;:READ?\n", lambda answer: len(answer.split(",")) == 30)):
            sock = socket.create_connection((self.server.host, self.server.port), timeout=START_TIMEOUT)
            answer = ""
            try:
                sock.sendall(line.encode())
                sock.shutdown(socket.SHUT_WR)
                answer = read_to_end(sock)
            finally:
                sock.close()
            self.assertTrue(answer.endswith("\n"), (line, answer[:80]))
            self.assertEqual(answer.count("\n"), 1, line)
            self.assertTrue(check(answer.rstrip("\n")), (line, answer[:200]))
            self.assertNotEqual(answer.rstrip("\n"), IN_USE)

    def test_a_reset_connection_never_takes_the_board_from_a_live_one(self):
        refused = 0
        for _ in range(200):
            dead = socket.create_connection((self.server.host, self.server.port))
            reset(dead)
            live = self.server.connect()
            answer = live.ask("*IDN?")
            if answer == IN_USE:
                refused += 1
            else:
                self.assertTrue(answer.startswith(IDENTITY_PREFIX), answer)
            live.close()
        self.assertEqual(refused, 0, "live connections refused")
        # Every line names its peer, or says why it could not.
        for text in self.server.lines:
            if "connected" in text or "refused" in text:
                self.assertRegex(text, r"^adc786 serve: (127\.0\.0\.1:\d+ |dropped a connection)", text)

    def test_a_second_client_is_refused_at_once_while_a_self_test_runs(self):
        first = self.server.connect()
        first.send("*TST?;*TST?;*TST?\n")
        first.sock.settimeout(START_TIMEOUT)
        started = time.monotonic()
        second = self.server.connect()
        self.assertEqual(second.read_line(), IN_USE)
        refused_after = time.monotonic() - started
        second.close()
        self.assertEqual(first.read_line(), "0;0;0")
        took = time.monotonic() - started
        self.assertLess(refused_after, took / 2, "the refusal waited for the self-tests")
        first.close()


class ServeIdleTimeout(unittest.TestCase):
    def test_an_idle_client_is_closed_and_one_with_a_run_is_not(self):
        server = Server(("--listen", "127.0.0.1:0", "--idle-timeout", "1s"))
        self.addCleanup(server.stop)
        idle = server.connect()
        self.assertTrue(idle.ask("*IDN?").startswith(IDENTITY_PREFIX))
        started = time.monotonic()
        self.assertTrue(idle.at_end(), "the idle client was closed")
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertIsNotNone(server.wait_for_line(re.compile(r"127\.0\.0\.1:\d+ disconnected: nothing received "
                                                             r"for 1 s$")))
        busy = server.connect_when_free()
        busy.send("ROUT:SCAN (@0);:TRIG:TIM 0.01;:TRIG:COUN 300;:INIT\n")
        # Three seconds of run, three times the idle time: it stays.
        busy.sock.settimeout(START_TIMEOUT)
        self.assertEqual(busy.ask("*OPC?;:DATA:POIN?"), "1;300")
        busy.close()

    def test_a_client_waiting_for_its_long_commands_is_not_idle(self):
        server = Server(("--listen", "127.0.0.1:0", "--idle-timeout", "1s"))
        self.addCleanup(server.stop)
        client = server.connect()
        client.sock.settimeout(START_TIMEOUT)
        started = time.monotonic()
        client.send("*TST?;*TST?;*TST?\n")
        self.assertEqual(client.read_line(), "0;0;0")
        # The self-tests took longer than the idle time, and the client that
        # waited for them is still served.
        self.assertGreater(time.monotonic() - started, 1.0)
        self.assertTrue(client.ask("*IDN?").startswith(IDENTITY_PREFIX))
        client.close()

    def test_zero_means_never_and_a_bad_time_is_refused(self):
        server = Server(("--listen", "127.0.0.1:0", "--idle-timeout", "0"))
        self.addCleanup(server.stop)
        client = server.connect()
        self.assertTrue(client.ask("*IDN?").startswith(IDENTITY_PREFIX))
        client.close()
        bad = Server(("--listen", "127.0.0.1:0", "--idle-timeout", "soon"), wait=False)
        self.addCleanup(bad.stop)
        self.assertEqual(bad.wait_exit(), 1)
        self.assertIn("--idle-timeout", "\n".join(bad.lines))


class ServeSignals(unittest.TestCase):
    def test_sigterm_during_a_self_test_ends_the_server(self):
        server = Server()
        self.addCleanup(server.stop)
        client = server.connect()
        client.send(";".join(["*TST?"] * 20) + "\n")
        client.sock.settimeout(START_TIMEOUT)
        client.sock.recv(1)  # the first self-test has answered: the second runs
        started = time.monotonic()
        server.signal(signal.SIGTERM)
        self.assertEqual(server.wait_exit(), 130)
        self.assertLess(time.monotonic() - started, 5, "the stop waited for the self-tests")
        client.sock.close()


if __name__ == "__main__":
    unittest.main()
