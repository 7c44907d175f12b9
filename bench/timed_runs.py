"""Timed runs of a command, each in a fresh process: its wall time and, from wait4's resource usage, the CPU
time it used and its peak resident memory."""
import collections
import os
import subprocess
import sys
import time

Run = collections.namedtuple("Run", "wall cpu peak")  # seconds, user + system seconds, MiB


def timed_runs(cmd, repeats, before=None, env=None, fatal=True):
    """One Run for each of repeats runs of cmd (before() first, when given). A failed run ends the program
    naming the command, or answers None when fatal is False."""
    runs = []
    for _ in range(repeats):
        if before:
            before()
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            if not fatal:
                return None
            shown = " ".join(cmd[:4]) + (" ..." if len(cmd) > 4 else "")
            sys.exit(f"failed: {shown}\n{proc.stderr.read().decode(errors='replace')}")
        runs.append(Run(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0))  # KiB -> MiB
    return runs
