#!/usr/bin/env python3
"""Whole-console flood with remote access and NMS forwarding on.

The flood of the simulated exchange (N MiB of CR LF call records and the
'FLOOD END' line) is first collected from pbxsim, then played into a
pseudo-terminal that the console reads as its serial port, twice:
  plain   remote access and NMS forwarding off
  remote  a viewer logged in and reading, the NMS link up to a local sink
The time is from the first byte written until the end marker is in the
capture file. In the remote run the viewer's and the sink's streams are
compared with the capture file byte for byte.
  bench/remote/flood_remote.py [MIB]      (default 32; build first)
"""
import multiprocessing, os, pty, select, shutil, signal, socket, subprocess, sys, tempfile, threading, time, tty

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
bin_dir = os.environ.get("VEXA_BIN", os.path.join(top, "build", "bin"))
mib = sys.argv[1] if len(sys.argv) > 1 else "32"
GREETING = b"\r\nWelcome to VEXA PBX.\r\nEnter password:"
VIEWER = b"\r\nYou have Access as Viewer to PBX.\r\n"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def collect_flood(tmp):
    link = os.path.join(tmp, "sim")
    sim = subprocess.Popen([os.path.join(bin_dir, "pbxsim"), "--no-banner", "--flood", mib,
                            "--link", link], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(link):
            break
        time.sleep(0.05)
    fd = os.open(link, os.O_RDONLY | os.O_NOCTTY)
    tty.setraw(fd)
    data = bytearray()
    while not (b"FLOOD END" in data[-200:] and data.endswith(b"\n")):
        data += os.read(fd, 65536)
    os.close(fd)
    sim.terminate()
    sim.wait()
    return bytes(data)


def receive(sock, size):
    """Up to size bytes, straight into one buffer: the readers are the
    measuring gear and share the machine with the console, so they take
    no more of it than they must."""
    data = bytearray(size)
    view = memoryview(data)
    got = 0
    while got < size:
        n = sock.recv_into(view[got:])
        if not n:
            break
        got += n
    return bytes(data[:got])


def sink_proc(sock, size, path):
    """The NMS host: takes one connection and keeps what it sends."""
    conn, _ = sock.accept()
    open(path, "wb").write(receive(conn, size))


def viewer_proc(port, size, path, ready):
    """The remote user: logs in as viewer, then keeps what it is sent."""
    for _ in range(300):
        try:
            v = socket.create_connection(("127.0.0.1", port))
            break
        except OSError:
            time.sleep(0.05)
    got = b""
    while not got.endswith(GREETING):
        got += v.recv(100)
    v.sendall(b"look\r")
    got = b""
    while not got.endswith(VIEWER):
        got += v.recv(100)
    ready.set()
    open(path, "wb").write(receive(v, size))


def run(tmp, flood, remote):
    name = "remote" if remote else "plain"
    prog, work, run_dir = (os.path.join(tmp, name, d) for d in ("prog", "work", "run"))
    for d in (prog, work, run_dir):
        os.makedirs(d)
    os.chmod(run_dir, 0o700)
    shutil.copy(os.path.join(bin_dir, "vexapbx"), prog)
    # 38400 baud, the first port, CR on, capture on, time-out 20
    open(os.path.join(work, "Setings.ini"), "wb").write(
        bytes([7, 0, 0, 0, 1, 0, 0, 0, 1, 0, 20, 0]) + bytes(18))
    open(os.path.join(work, "cos.dat"), "wb").write(b"1234\t3534\r\n")
    sink_data = None
    if remote:
        rport, nport = free_port(), free_port()
        subprocess.check_call([os.path.join(bin_dir, "make_setings_str"),
                               os.path.join(work, "Setings.str"), str(rport), "secret", "look",
                               str(nport)])
        sink = socket.socket()
        sink.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sink.bind(("127.0.0.1", nport))
        sink.listen(1)

    master, slave = pty.openpty()
    tty.setraw(slave)
    port_link = os.path.join(tmp, name, "tty")
    os.symlink(os.ttyname(slave), port_link)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=run_dir,
               VEXAPBX_PORTS=port_link)
    console = subprocess.Popen([os.path.join(prog, "vexapbx")], cwd=work, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    readers = []
    if remote:
        ready = multiprocessing.Event()
        readers = [
            multiprocessing.Process(target=sink_proc,
                                    args=(sink, len(flood), os.path.join(tmp, name, "sink"))),
            multiprocessing.Process(target=viewer_proc,
                                    args=(rport, len(flood), os.path.join(tmp, name, "viewer"),
                                          ready)),
        ]
        for r in readers:
            r.start()
        if not ready.wait(30):
            sys.exit("the viewer could not log in")
    # Both runs give the console the same second to settle after start-up.
    time.sleep(1)

    cap_dir = os.path.join(prog, "archive")
    t0 = time.monotonic()

    def feed():
        view = memoryview(flood)
        while view:
            _, w, _ = select.select([], [master], [])
            n = os.write(master, view[:65536])
            view = view[n:]

    writer = threading.Thread(target=feed, daemon=True)
    writer.start()
    cap = None
    while True:
        if cap is None:
            for root, _, files in os.walk(cap_dir):
                for f in files:
                    if f.endswith(".CAP"):
                        cap = os.path.join(root, f)
        if cap:
            with open(cap, "rb") as f:
                f.seek(max(0, os.path.getsize(cap) - 200))
                if b"FLOOD END" in f.read():
                    break
        time.sleep(0.01)
    elapsed = time.monotonic() - t0
    rss = "?"
    try:
        for line in open(f"/proc/{console.pid}/status"):
            if line.startswith("VmHWM"):
                rss = line.split()[1]
    except OSError:
        pass
    capture = open(cap, "rb").read()
    result = {"time": elapsed, "rss": rss, "capture_ok": capture == flood}
    if remote:
        for r in readers:
            r.join(60)
        viewer = open(os.path.join(tmp, name, "viewer"), "rb").read()
        nms = open(os.path.join(tmp, name, "sink"), "rb").read()
        result["viewer_ok"] = viewer == capture
        result["sink_ok"] = nms == capture
        result["viewer_bytes"], result["sink_bytes"] = len(viewer), len(nms)
    console.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(console.pid, 0)
    console.returncode = status
    result["cpu"] = usage.ru_utime + usage.ru_stime
    os.close(master)
    os.close(slave)
    return result


def main():
    if not os.access(os.path.join(bin_dir, "vexapbx"), os.X_OK):
        sys.exit("build first: scripts/setup")
    tmp = tempfile.mkdtemp()
    try:
        flood = collect_flood(tmp)
        print(f"flood: {len(flood)} bytes ({mib} MiB of call records and the end line)")
        plain = run(tmp, flood, False)
        remote = run(tmp, flood, True)
        for name, r in (("plain", plain), ("remote", remote)):
            print(f"{name:7} drain {r['time']:6.2f} s  console CPU {r['cpu']:6.2f} s  "
                  f"capture identical: {r['capture_ok']}  peak RSS {r['rss']} kB")
        print(f"        viewer stream identical to the capture: {remote['viewer_ok']} "
              f"({remote['viewer_bytes']} bytes); NMS sink: {remote['sink_ok']} "
              f"({remote['sink_bytes']} bytes)")
        print(f"ratio remote/plain: drain {remote['time'] / plain['time']:.2f}, console CPU "
              f"{remote['cpu'] / plain['cpu']:.2f} (goal: at most 1.3)")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
