#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal, types ANSWER at every replace
question, and prints the exit code followed by everything the command wrote.
A command still running after 20 seconds is killed (exit code -9).
Usage: answer_on_terminal.py ANSWER COMMAND..."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from on_terminal import run_on_terminal  # noqa: E402


def main():
    code, seen = run_on_terminal(sys.argv[2:], b"[Q]uit: ", sys.argv[1].encode() + b"\n", seconds=20)
    sys.stdout.write("%d\n%s" % (-9 if code is None else code, seen.decode("utf-8", "replace")))


main()
