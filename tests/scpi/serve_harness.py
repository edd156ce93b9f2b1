"""The build's adc786 serve in a working folder of its own on the simulated
board, on a free port, and the clients the tests drive it with.

Every server listens on 127.0.0.1:0 and is waited for through its listening
line, so that any number of tests run side by side. The build tells where
the program, the simulated driver and the demo settings are through the
environment (ADC786, ADC786_E2E_DRIVER_DIR, ADC786_DEMO_DIR).
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import pyvisa

ADC786 = os.environ["ADC786"]
DRIVER_DIR = os.environ["ADC786_E2E_DRIVER_DIR"]
DEMO_DIR = os.environ["ADC786_DEMO_DIR"]

# Generous: a loaded machine only makes the server slower.
START_TIMEOUT = 120.0
ANSWER_TIMEOUT_MS = 30000

LISTENING = re.compile(r"adc786 serve: listening on (\S+):(\d+)$")
IN_USE = "adc786: the board is in use by another client; try again once it has disconnected"


def demo_inputs():
    """The demo board's inputs: {code: ("dc", volts) or ("sine", amplitude, offset)}.

    A ramp counts as dc at its start: the demo's rises a few microvolts in
    the seconds a test takes, far inside any tolerance."""
    inputs = {}
    with open(os.path.join(DEMO_DIR, "nt786sim.cfg")) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            match = re.match(r"input\.(\d+)\s*=\s*(\w+)\s+(.*)$", line)
            if not match:
                continue
            code, kind, values = int(match.group(1)), match.group(2), [float(v) for v in match.group(3).split()]
            if kind == "dc":
                inputs[code] = ("dc", values[0])
            elif kind == "ramp":
                inputs[code] = ("dc", values[1] if len(values) > 1 else 0.0)
            else:
                inputs[code] = ("sine", values[0], values[2] if len(values) > 2 else 0.0)
    return inputs


def demo_noise_volts():
    with open(os.path.join(DEMO_DIR, "nt786sim.cfg")) as f:
        for line in f:
            match = re.match(r"\s*noise_uv\s*=\s*([0-9.]+)", line)
            if match:
                return float(match.group(1)) * 1e-6
    return 10e-6


class Server:
    """adc786 serve, started in a fresh folder holding the demo settings."""

    def __init__(self, args=("--listen", "127.0.0.1:0"), sim_config=None, wait=True):
        self.folder = tempfile.mkdtemp(prefix="adc786-serve.")
        for name in ("nt786sim.cfg", "786ewin.cfg"):
            shutil.copy(os.path.join(DEMO_DIR, name), self.folder)
        if sim_config is not None:
            with open(os.path.join(self.folder, "nt786sim.cfg"), "w") as f:
                f.write(sim_config)
        env = dict(os.environ)
        env.pop("ADC786_DRIVER", None)
        env["LD_LIBRARY_PATH"] = DRIVER_DIR
        self.lines = []
        self._changed = threading.Condition()
        self.process = subprocess.Popen([ADC786, "serve", *args], cwd=self.folder, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self._reader = threading.Thread(target=self._read_errors, daemon=True)
        self._reader.start()
        self.host = self.port = None
        if wait:
            line = self.wait_for_line(LISTENING)
            if line is None:
                self.stop()
                raise AssertionError("adc786 serve never listened; it said:\n" + "\n".join(self.lines))
            match = LISTENING.search(line)
            self.host, self.port = match.group(1), int(match.group(2))

    def _read_errors(self):
        for line in self.process.stderr:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def wait_for_line(self, pattern, timeout=START_TIMEOUT):
        """The first line of standard error that pattern matches, waiting for it; None at the end."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.lines:
                    if pattern.search(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._reader.is_alive()):
                    return None
                self._changed.wait(min(left, 0.5))

    def wait_exit(self, timeout=START_TIMEOUT):
        status = self.process.wait(timeout)
        self._reader.join(timeout)
        return status

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(START_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(START_TIMEOUT)
        shutil.rmtree(self.folder, ignore_errors=True)

    def peak_memory_kib(self):
        """The server's peak resident memory (VmHWM) so far."""
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    # --- clients -------------------------------------------------------------

    def visa(self):
        """A PyVISA session (pure-Python backend) on the raw socket."""
        manager = pyvisa.ResourceManager("@py")
        instrument = manager.open_resource(f"TCPIP::{self.host}::{self.port}::SOCKET",
                                           read_termination="\n", write_termination="\n")
        instrument.timeout = ANSWER_TIMEOUT_MS
        return instrument

    def connect(self):
        return RawClient(socket.create_connection((self.host, self.port), timeout=ANSWER_TIMEOUT_MS / 1000))

    def connect_when_free(self, timeout=START_TIMEOUT):
        """A client once the server has seen the one before it go: until then
        a connection is refused with the in-use line."""
        deadline = time.monotonic() + timeout
        while True:
            client = self.connect()
            answer = client.ask("*IDN?")
            if answer != IN_USE:
                assert answer.startswith("adc786,"), answer
                return client
            client.close()
            if time.monotonic() > deadline:
                raise AssertionError("the board stayed in use")
            time.sleep(0.05)


class RawClient:
    """Lines over a plain socket, for what PyVISA cannot send or would hide."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode())

    def read_line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("the server closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("latin-1")

    def ask(self, line):
        self.send(line + "\n")
        return self.read_line()

    def at_end(self):
        """True when the server closed the connection and nothing more came."""
        try:
            return self.sock.recv(65536) == b"" and not self.buffer
        except ConnectionResetError:
            return not self.buffer

    def close(self):
        self.sock.close()


def close_quietly(resource):
    """Closes a client that its test may have closed already."""
    try:
        resource.close()
    except Exception:  # closed by the test already
        pass


class VisaCase(unittest.TestCase):
    """A served board and one PyVISA client on it, reset and cleared."""

    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.stop)
        self.visa = self.server.visa()
        self.addCleanup(close_quietly, self.visa)
        self.visa.write("*RST;*CLS")

    def errors(self):
        """Drains the error queue: every entry before the empty one's 0."""
        found = []
        while True:
            entry = self.visa.query("SYST:ERR?")
            if entry.startswith("0,"):
                return found
            found.append(entry)

