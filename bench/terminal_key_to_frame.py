#!/usr/bin/env python3
"""Key to frame of the terminal build: lector on a pseudo-terminal of 80 x 25, a page turned
back and forth, and the time from the key's bytes written to the frame's last byte read.
Reports only. Usage: terminal_key_to_frame.py LECTOR ZINE DEMO_SOURCE"""
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

TURNS = 40
QUIET = 0.05  # a frame has ended when the reader has written nothing for this long


def read_burst(fd, timeout=2.0, quiet=QUIET):
    """Reads until the output falls quiet; returns the time of the last byte."""
    last = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet if last else timeout)
        if not ready:
            if last:
                return last
            continue
        if not os.read(fd, 65536):
            break
        last = time.monotonic()
    return last


def main():
    lector, zine, source = (os.path.abspath(a) for a in sys.argv[1:4])
    with tempfile.TemporaryDirectory() as work:
        issue = os.path.join(work, "demo")
        subprocess.run([zine, "build", source, issue], check=True, stdout=subprocess.DEVNULL)
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(issue)
            os.execve(lector, [lector], {"TERM": "xterm-256color", "PATH": "/usr/bin:/bin"})
        # The opening animation pauses between its frames: it has ended when a second passes.
        read_burst(fd, quiet=1.0)
        for key in (b"\r", b"\r"):  # the opening, then the contents: page 1
            os.write(fd, key)
            read_burst(fd, quiet=0.3)
        times = []
        for i in range(TURNS):
            start = time.monotonic()
            os.write(fd, b"\x1b[5~" if i % 2 else b"\x1b[6~")
            end = read_burst(fd)
            times.append((end - start) * 1000)
        os.write(fd, b"\x1b")
        os.waitpid(pid, 0)
    times.sort()
    print(f"terminal key to frame (page turn): median {statistics.median(times):.2f} ms, "
          f"90% {times[int(len(times) * 0.9)]:.2f} ms ({TURNS} turns, key written to the frame's last byte read)")


if __name__ == "__main__":
    main()
