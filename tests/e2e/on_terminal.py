#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal (standard input, output and error),
writes everything it printed, byte for byte, to OUTPUT and ends with the
command's exit code. With --answer PROMPT ANSWER, types ANSWER and a line
end each time PROMPT appears. A command still running after 60 seconds is
killed (exit code 124).
Usage: on_terminal.py OUTPUT [--answer PROMPT ANSWER] COMMAND..."""
import os
import pty
import select
import signal
import sys
import time


def run_on_terminal(args, prompt=None, answer=None, seconds=60):
    """Runs args on a pseudo-terminal; returns (exit code or None when
    killed, bytes printed). ANSWER (bytes, with its line end) is typed at
    every PROMPT (bytes)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(args[0], args)
    seen = b""
    answered = 0
    deadline = time.time() + seconds
    killed = False
    while True:
        if time.time() > deadline:
            os.kill(pid, signal.SIGKILL)
            killed = True
            break
        ready, _, _ = select.select([fd], [], [], 0.2)
        if fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
            while prompt is not None and seen.count(prompt) > answered:
                os.write(fd, answer)
                answered += 1
    _, status = os.waitpid(pid, 0)
    return (None if killed else os.waitstatus_to_exitcode(status)), seen


def main():
    output = sys.argv[1]
    args = sys.argv[2:]
    prompt = answer = None
    if args[:1] == ["--answer"]:
        prompt, answer = args[1].encode(), args[2].encode() + b"\n"
        args = args[3:]
    code, seen = run_on_terminal(args, prompt, answer)
    with open(output, "wb") as f:
        f.write(seen)
    sys.exit(124 if code is None else code & 0xFF)


if __name__ == "__main__":
    main()
