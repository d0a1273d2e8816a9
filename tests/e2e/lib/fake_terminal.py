#!/usr/bin/env python3
"""A terminal of the test's own: runs a program on a pseudo-terminal,
answers its start-up queries as a chosen terminal would, and records
everything the program writes.

    fake_terminal.py PERSONA LOG [--cols N --rows N --cell WxH] [--late SECONDS]
                     [--attach] -- COMMAND...

PERSONA is what answers:
  kitty   XTVERSION, the kitty graphics query (OK), the cell size, DA1
  sixel   xterm with sixels: XTVERSION, the cell size, DA1 with 4
  plain   DA1 only
  silent  nothing at all
Every XTVERSION answer carries the letters q, w and e: were the answers
read as keys, the figures would start turning.

--late SECONDS holds the answers back that long after the queries came
(longer than the program waits: they arrive once it reads keys).
--attach: the command is a terminal client (tmux attach) whose output is
only recorded; the script then just waits for COMMAND to end.
--pixels WxH: the size reports that many pixels too (as TIOCGWINSZ can).
--end HOW: the script only starts the viewer, waits for the alternate
screen and 0.5 s more (a frame is in the making or on its way), then ends
it (HOW: escape, or term for SIGTERM) and prints end_ms, the time from
then to the viewer's end, and status.

Without --attach the script drives the viewer: it waits for the picture
(the alternate screen and one whole frame), checks that the picture
stands still for 1.5 s (no frame after the first), resizes the terminal
(the next frame must be whole), types q (the
figures turn: frames must come), types Escape, and waits for the end.
It prints one line of key=value results (mode, startup_ms, still_bytes,
resized_whole, moving_frames, status) and exits 0 when the run went as it should; the
test script judges the mode and the times.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUERY_DA1 = b"\x1b[c"
QUERY_XTVERSION = b"\x1b[>0q"
QUERY_XTVERSION_BARE = b"\x1b[>q"  # tmux asks so
QUERY_DA2 = b"\x1b[>c"
QUERY_KITTY = b"\x1b_Gi=31,"
QUERY_CELL = b"\x1b[16t"
SYNC_END = b"\x1b[?2026l"
ALT_SCREEN = b"\x1b[?1049h"


def answers(persona, cell_w, cell_h):
    cell = b"\x1b[6;%d;%dt" % (cell_h, cell_w)
    if persona == "kitty":
        version = b"\x1bP>|kitty-qwe(0.26.5)\x1b\\"
        return {QUERY_XTVERSION: version, QUERY_XTVERSION_BARE: version, QUERY_KITTY: b"\x1b_Gi=31;OK\x1b\\",
                QUERY_CELL: cell, QUERY_DA1: b"\x1b[?62;c", QUERY_DA2: b"\x1b[>1;4000;29c"}
    if persona == "sixel":
        version = b"\x1bP>|XTerm-qwe(379)\x1b\\"
        return {QUERY_XTVERSION: version, QUERY_XTVERSION_BARE: version, QUERY_CELL: cell,
                QUERY_DA1: b"\x1b[?63;1;2;4;6;9;15;22c", QUERY_DA2: b"\x1b[>41;379;0c"}
    if persona == "plain":
        return {QUERY_DA1: b"\x1b[?1;2c"}
    return {}


def main():
    args = sys.argv[1:]
    split = args.index("--")
    opts, command = args[:split], args[split + 1:]
    persona, log = opts[0], opts[1]
    cols, rows, cell_w, cell_h, late, attach = 100, 30, 10, 20, 0.0, False
    width_px, height_px, end = 0, 0, None
    i = 2
    while i < len(opts):
        if opts[i] == "--cols":
            cols = int(opts[i + 1]); i += 2
        elif opts[i] == "--rows":
            rows = int(opts[i + 1]); i += 2
        elif opts[i] == "--cell":
            cell_w, cell_h = (int(v) for v in opts[i + 1].split("x")); i += 2
        elif opts[i] == "--late":
            late = float(opts[i + 1]); i += 2
        elif opts[i] == "--attach":
            attach = True; i += 1
        elif opts[i] == "--pixels":
            width_px, height_px = (int(v) for v in opts[i + 1].split("x")); i += 2
        elif opts[i] == "--end":
            end = opts[i + 1]; i += 2
        else:
            sys.exit("fake_terminal: unknown option " + opts[i])

    pid, fd = pty.fork()
    if pid == 0:
        # The size in cells only: the pixels come from the answers (or not).
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, width_px, height_px))
    os.kill(pid, signal.SIGWINCH)

    replies = answers(persona, cell_w, cell_h)
    out = bytearray()
    answered = set()
    pending = []          # (when, bytes) answers not written yet
    start = time.monotonic()
    first_query = None
    status = None
    marks = {}

    def pump(seconds):
        nonlocal first_query, status
        until = time.monotonic() + seconds
        while status is None:
            now = time.monotonic()
            for when, data in list(pending):
                if when <= now:
                    os.write(fd, data)
                    pending.remove((when, data))
            if now >= until:
                return
            wait = min([until - now] + [max(0.0, w - now) for w, _ in pending])
            ready, _, _ = select.select([fd], [], [], wait)
            if fd in ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    _, st = os.waitpid(pid, 0)
                    status = os.waitstatus_to_exitcode(st)
                    return
                out.extend(chunk)
                for query, reply in replies.items():
                    if query not in answered and query in out:
                        answered.add(query)
                        pending.append((time.monotonic() + late, reply))
                if first_query is None and QUERY_DA1 in out:
                    first_query = time.monotonic()
                if "alt" not in marks and ALT_SCREEN in out:
                    marks["alt"] = time.monotonic()

    def write_log():
        with open(log, "wb") as f:
            f.write(out)

    if attach:
        pump(30)
        write_log()
        print("status=%s" % status)
        return 0 if status == 0 else 1

    if end is not None:
        deadline = time.monotonic() + 30
        while status is None and time.monotonic() < deadline and "alt" not in marks:
            pump(0.05)
        pump(0.5)
        ended_at = time.monotonic()
        if end == "term":
            os.kill(pid, signal.SIGTERM)
        else:
            os.write(fd, b"\x1b")
        pump(30)
        end_ms = int((time.monotonic() - ended_at) * 1000)
        if status is None:
            os.kill(pid, signal.SIGKILL)
            pump(2)
        write_log()
        print("end_ms=%d status=%s" % (end_ms, status))
        return 0

    # The picture: the alternate screen and one frame after it.
    deadline = time.monotonic() + 30
    while status is None and time.monotonic() < deadline:
        pump(0.05)
        at = out.find(ALT_SCREEN)
        if at >= 0 and out.find(SYNC_END, at) >= 0:
            break
    startup_ms = -1
    if first_query is not None and "alt" in marks:
        startup_ms = int((marks["alt"] - first_query) * 1000)
    pump(0.3 + late)  # the first frame out, late answers in
    settled = len(out)
    pump(1.5)
    still_bytes = len(out) - settled
    # A resize: the next frame clears and draws the picture whole (kitty:
    # the base image again; sixels: the palette again, every row).
    resize_from = len(out)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows + 6, cols - 20, 0, 0))
    pump(1.0)
    after = bytes(out[resize_from:])
    whole = b"\x1b[2J" in after
    if b"\x1b_Ga=T" in out:
        whole = whole and b"i=1,p=1" in after
    elif b"\x1bP0;1;0q" in out:
        whole = whole and b"#15;2;100;100;100" in after
    os.write(fd, b"q")
    moving_from = len(out)
    pump(1.0)
    moving_frames = out[moving_from:].count(SYNC_END)
    os.write(fd, b"\x1b")
    pump(10)
    if status is None:
        os.kill(pid, signal.SIGKILL)
        pump(2)
    write_log()
    mode = "symbols"
    if b"\x1b_Ga=T" in out:
        mode = "kitty"
    elif b"\x1bP0;1;0q" in out:
        mode = "sixels"
    print("mode=%s startup_ms=%d still_bytes=%d moving_frames=%d resized_whole=%d status=%s" %
          (mode, startup_ms, still_bytes, moving_frames, int(whole), status))
    return 0


if __name__ == "__main__":
    sys.exit(main())
