#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal, types ANSWER at every question (the
replace question and the question for the next volume), and prints the exit
code followed by everything the command wrote. The answer SIGINT interrupts
the command at the question instead, as Ctrl-C would.
A command still running after 20 seconds is killed (exit code -9).
Usage: answer_on_terminal.py ANSWER COMMAND..."""
import os
import pty
import select
import signal
import sys
import time


def main():
    answer = sys.argv[1].encode() + b"\n"
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[2], sys.argv[2:])
    markers = (b"[Q]uit: ", b"(empty line cancels): ")
    seen = b""
    answered = 0
    deadline = time.time() + 20
    while True:
        if time.time() > deadline:
            os.kill(pid, signal.SIGKILL)
            break
        ready, _, _ = select.select([fd], [], [], 0.2)
        if fd in ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
            while sum(seen.count(m) for m in markers) > answered:
                if answer == b"SIGINT\n":
                    os.kill(pid, signal.SIGINT)
                else:
                    os.write(fd, answer)
                answered += 1
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    sys.stdout.write("%d\n%s" % (code, seen.decode("utf-8", "replace")))


main()
