#!/usr/bin/env python3
"""Writes a file into a fresh pseudo-terminal as fast as its reader takes it.

    pty_file_producer.py FILE LINK GO

Makes a pty, links its device to LINK, waits until the file GO exists (the
console has opened the device; GO holds the path of its capture file),
writes FILE into it, and prints the seconds (monotonic clock) from the
start of the write until the capture file holds the flood's end marker. A
producer this simple is far faster than the console, so the time is the
console's drain alone.
"""
import os
import sys
import time
import tty

path, link, go = sys.argv[1:4]
master, slave = os.openpty()
tty.setraw(slave)
try:
    os.unlink(link)
except FileNotFoundError:
    pass
os.symlink(os.ttyname(slave), link)
while not os.path.exists(go):
    time.sleep(0.01)
with open(path, "rb") as f:
    data = f.read()
start = time.clock_gettime(time.CLOCK_MONOTONIC)
view = memoryview(data)
while view:
    n = os.write(master, view[:65536])
    view = view[n:]
with open(go) as g:
    capture = g.read().strip()
with open(capture, "rb") as cap:
    while True:
        size = os.fstat(cap.fileno()).st_size
        cap.seek(max(0, size - 200))
        if b"FLOOD END" in cap.read():
            break
        time.sleep(0.002)
print(f"{time.clock_gettime(time.CLOCK_MONOTONIC) - start:.3f}", flush=True)
