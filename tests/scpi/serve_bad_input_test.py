#!/usr/bin/python3
"""Whatever a client sends, adc786 serve goes on serving: after each kind of
bad input the server still answers, a PyVISA client among others, and its
memory stays bounded."""

import os
import random
import select
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import IN_USE, Server  # noqa: E402

IDENTITY_PREFIX = "adc786,Model 786,0,"
# What a server may grow by while a client misbehaves: far below what it
# was sent, so nothing of it was kept.
MEMORY_GROWTH_KIB = 16 * 1024


class ServeBadInput(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.stop)

    def assert_still_serving(self):
        """A fresh PyVISA client is answered, and a clean error queue stays clean."""
        visa = self.server.visa()
        try:
            attempts = 0
            while True:
                answer = visa.query("*IDN?")
                if answer != IN_USE:
                    break
                # The server has not yet seen the last client go.
                visa.close()
                attempts += 1
                self.assertLess(attempts, 2000)
                time.sleep(0.05)
                visa = self.server.visa()
            self.assertTrue(answer.startswith(IDENTITY_PREFIX), answer)
            visa.write("*CLS")
            self.assertEqual(visa.query("MEAS? (@0);:SYST:ERR?").split(";")[1], '0,"No error"')
        finally:
            visa.close()

    def errors(self, client):
        errors = []
        while True:
            entry = client.ask("SYST:ERR?")
            if entry.startswith("0,"):
                return errors
            errors.append(entry)

    def test_unknown_headers_and_wrong_parameters(self):
        client = self.server.connect()
        client.send("*CLS\nFOO\n:SYST:FOO?\nSYSTEM:ERROR:COUNT:MORE?\nAVER:COUN\nAVER:COUN 1,2\n"
                    "AVER:COUN \"16\"\nROUT:SCAN 5\nROUT:SCAN (@1:)\nTRIG:TIM -1\nTRIG:COUN 0\n"
                    "FORM REAL,32\nFORM BINARY\nMEAS? (@1,2)\n*IDN? 5\nAVERAGECOUNTTOOLONGWORD\n")
        codes = [int(entry.split(",", 1)[0]) for entry in self.errors(client)]
        self.assertEqual(codes, [-113, -113, -113, -109, -108, -104, -104, -171, -222, -222, -224, -141, -222,
                                 -108, -112])
        self.assertTrue(client.ask("*IDN?").startswith(IDENTITY_PREFIX))
        client.close()
        self.assert_still_serving()

    def test_binary_bytes_and_nuls(self):
        client = self.server.connect()
        noise = random.Random(786)
        # Any byte but "#", which would start a block that takes the lines
        # after it as its data, as IEEE 488.2 has it.
        alphabet = bytes(b for b in range(256) if b != ord("#"))
        junk = bytes(noise.choice(alphabet) for _ in range(200000)) + b"\x00" * 1000 + b"\xff\xfe\x00*IDN?\x00"
        client.send(junk + b"\n*CLS;*IDN?\n")
        # Whatever the junk asked, the last line's answer comes last.
        while True:
            line = client.read_line()
            if line.startswith(IDENTITY_PREFIX) and not client.buffer:
                break
        self.assertEqual(client.ask("*ESR?;:SYST:ERR:COUN?"), "0;0")
        client.send(b"*IDN?\x00\n")
        self.assertEqual(int(self.errors(client)[0].split(",")[0]), -101, "a NUL is an invalid character")
        client.close()
        self.assert_still_serving()

    def test_a_line_of_megabytes(self):
        before = self.server.peak_memory_kib()
        client = self.server.connect()
        client.send("*CLS\n")
        chunk = b"MEAS? (@1);" * 10000
        for _ in range(32 * 1024 * 1024 // len(chunk)):
            client.send(chunk)
        client.send("\n*IDN?\n")
        self.assertTrue(client.read_line().startswith(IDENTITY_PREFIX), "the long line answers nothing")
        self.assertEqual(self.errors(client), ['-363,"Input buffer overrun;a line above 64 KiB"'])
        self.assertLess(self.server.peak_memory_kib() - before, MEMORY_GROWTH_KIB)
        client.close()
        self.assert_still_serving()

    def test_half_a_line_then_a_disconnect(self):
        client = self.server.connect()
        self.assertEqual(client.ask("*ESE?"), "0")
        client.send("*ESE 3;*ESE 4")  # never ended
        client.close()
        again = self.server.connect_when_free()
        self.assertEqual(again.ask("*ESE?"), "0", "half a line is never carried out, nor handed on")
        again.close()
        self.assert_still_serving()

    def test_a_flood_of_queries_left_unread(self):
        before = self.server.peak_memory_kib()
        client = self.server.connect()
        client.send("*CLS\n")
        # 16 MiB of queries whose answers would take 70 MiB.
        line = b"*IDN?\n"
        flood = memoryview(line * (16 * 1024 * 1024 // len(line)))
        client.sock.setblocking(False)
        sent = 0
        while sent < len(flood):
            # The server stops reading while its answers wait unread: the
            # socket then stays full, and a second without room ends this.
            _, writable, _ = select.select([], [client.sock], [], 1.0)
            if not writable:
                break
            try:
                sent += client.sock.send(flood[sent:sent + (1 << 20)])
            except BlockingIOError:
                pass
        self.assertLess(sent, len(flood), "the server read everything of a client that reads nothing")
        self.assertLess(self.server.peak_memory_kib() - before, MEMORY_GROWTH_KIB)
        # Meanwhile the server is not stuck: a second client gets its line.
        refused = self.server.connect()
        self.assertEqual(refused.read_line(), IN_USE)
        refused.close()
        # Nothing was dropped: every whole query sent is answered, in order.
        client.sock.setblocking(True)
        client.sock.settimeout(60)
        answers = 0
        expected = sent // len(line)
        pending = b""
        while answers < expected:
            data = client.sock.recv(1 << 20)
            self.assertTrue(data, "the server closed the flooding client")
            pending += data
            lines = pending.split(b"\n")
            pending = lines.pop()
            for answer in lines:
                self.assertTrue(answer.startswith(IDENTITY_PREFIX.encode()), answer[:80])
            answers += len(lines)
        self.assertEqual(answers, expected)
        self.assertEqual(pending, b"")
        # The flood again, then the client goes without reading a byte.
        client.sock.setblocking(False)
        try:
            while client.sock.send(flood[:1 << 20]) > 0:
                pass
        except BlockingIOError:
            pass
        client.close()
        self.assert_still_serving()
        self.assertLess(self.server.peak_memory_kib() - before, MEMORY_GROWTH_KIB)

    def test_a_client_gone_in_the_middle_of_a_long_line(self):
        # 400 readings of inputs that change at every one: a minute of
        # settling waits, unless the server sees its client go.
        client = self.server.connect()
        line = ";".join(f"MEAS? (@{code % 2})" for code in range(400))
        client.send(line + "\n")
        client.sock.recv(1)  # the first answers are on their way
        started = time.monotonic()
        client.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        client.close()  # a reset, as from a client that crashed
        self.assert_still_serving()
        self.assertLess(time.monotonic() - started, 40, "served before the line could have ended")


if __name__ == "__main__":
    unittest.main()
