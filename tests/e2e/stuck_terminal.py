#!/usr/bin/env python3
"""The built reader on a terminal that stops reading: a pseudo-terminal whose master side is
never read once the reader is on a page, filled by redraws. A signal that ends the run, or Esc,
must still end it soon: the bookmark saved first, the exit status as on a terminal that reads,
and standard error saying the terminal could not be given back.

Usage: stuck_terminal.py LECTOR ZINE FIXTURE
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

# The reader waits a second at most on a terminal that takes nothing: three leave room for a
# busy machine, and are still far from the wait without end of a write that never returns.
MOST_SECONDS = 3.0
STUCK_LINE = b"lector: the terminal could not be restored (Resource temporarily unavailable); " \
             b"type reset to restore it\n"


def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def drain(master, seconds):
    """Reads what the reader writes for a while, so that it gets on while the terminal reads."""
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        if select.select([master], [], [], left)[0]:
            try:
                os.read(master, 65536)
            except OSError:
                return


def run_case(lector, issue, work, name, end, stderr_on_terminal):
    folder = os.path.join(work, name)
    shutil.copytree(issue, folder)
    with open(os.path.join(folder, "VARIAS.DAT"), "rb") as stored:
        before = stored.read()
    master, slave = pty.openpty()
    set_size(slave, 80, 25)
    errors = os.pipe()
    child = subprocess.Popen(
        [lector], cwd=folder, stdin=slave, stdout=slave,
        stderr=slave if stderr_on_terminal else errors[1],
        env=dict(os.environ, TERM="xterm-256color", COLORTERM=""), start_new_session=True)
    os.close(slave)
    os.close(errors[1])
    failures = []
    try:
        drain(master, 0.5)
        # The contents, the first page, the next one, and the bookmark put on it.
        for keys in (b"\r", b"\r", b"\x1b[6~", b"M"):
            os.write(master, keys)
            drain(master, 0.3)
        # From here nothing is read: redraws, whole each time, fill the terminal until a write
        # waits for room that never comes.
        for _ in range(200):
            child.send_signal(signal.SIGWINCH)
            time.sleep(0.005)
        time.sleep(0.5)
        if child.poll() is not None:
            return [f"{name}: the reader ended before it was told to (status {child.returncode})"]
        started = time.monotonic()
        if end == "Esc":
            os.write(master, b"\x1b")
            status_due = 1  # a run that ends well, but the terminal could not be given back
        else:
            child.send_signal(end)
            status_due = 128 + end
        try:
            status = child.wait(timeout=MOST_SECONDS)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            return [f"{name}: still running {MOST_SECONDS} s after it was told to end"]
        took = time.monotonic() - started
        if status != status_due:
            failures.append(f"{name}: exit status {status}, not {status_due}")
        with open(os.path.join(folder, "VARIAS.DAT"), "rb") as stored:
            if stored.read() == before:
                failures.append(f"{name}: the bookmark was not saved")
        if not stderr_on_terminal:
            told = os.read(errors[0], 65536)
            if STUCK_LINE not in told:
                failures.append(f"{name}: standard error said {told!r}")
        print(f"{'FAIL' if failures else 'ok  '}: {name}, ended in {took:.2f} s")
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        os.close(master)
        os.close(errors[0])
    return failures


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    lector, zine, fixture = (os.path.realpath(path) for path in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="lector-stuck.")
    try:
        issue = os.path.join(work, "issue")
        subprocess.run([zine, "build", fixture, issue], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        cases = [
            ("SIGTERM", signal.SIGTERM, False),
            ("SIGHUP", signal.SIGHUP, False),
            ("SIGQUIT", signal.SIGQUIT, False),
            # Standard error on the same terminal: its last line must not wait on it either.
            ("SIGTERM, standard error on the terminal", signal.SIGTERM, True),
            ("Esc", "Esc", False),
        ]
        failures = []
        for name, end, stderr_on_terminal in cases:
            failures += run_case(lector, issue, work, name, end, stderr_on_terminal)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
