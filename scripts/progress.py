#!/usr/bin/env python3
"""Shows a long, quiet phase's progress: reads a command's output on standard input, passes on what
a reader needs (failures, warnings, anything unexpected), keeps routine lines back, and prints one
status line whenever nothing was printed for a while, so that a log never falls silent for long.

    COMMAND 2>&1 | python3 scripts/progress.py LABEL MODE [--log FILE]

MODE
--ninja          a build: ninja's "[n/N] step" lines are kept back, everything else (a compiler's
                 message, a failure) is shown; the status names the step count and the last step
--ctest          a test run: a test's start and its pass or skip are kept back (a failure and its
                 output are shown in full); the status counts the tests done
--count N WHAT   each line is one of N items done (a unit, a file) and is kept back
--quiet          every line is kept back; the status shows the last one (the caller shows --log on a
                 failure)
--pass           every line is shown as it comes; the status says how long it has been running
--log FILE       every line read also goes to FILE

Exits 0 when its input ends; the caller takes the command's own exit status from the pipeline.
"""
import os
import re
import select
import sys
import time

QUIET_FOR = 20.0  # seconds without output before a status line (CI's watchdog wants one per 30 s)

NINJA_STEP = re.compile(r"^\[(\d+)/(\d+)\] (.*)$")
CTEST_START = re.compile(r"^ +Start +\d+: ")
CTEST_DONE = re.compile(r"^ *(\d+)/(\d+) Test +#\d+: ")
CTEST_ROUTINE = re.compile(r"(Passed|Skipped) +[0-9.]+ sec$")


def main():
    args = sys.argv[1:]
    if len(args) < 2 or args[1] not in ("--ninja", "--ctest", "--count", "--quiet", "--pass"):
        sys.exit(__doc__)
    label, mode = args[0], args[1]
    rest = args[2:]
    total, what = 0, ""
    if mode == "--count":
        if len(rest) < 2 or not rest[0].isdigit():
            sys.exit(__doc__)
        total, what, rest = int(rest[0]), rest[1], rest[2:]
    log = None
    if len(rest) == 2 and rest[0] == "--log":
        log = open(rest[1], "w", encoding="utf-8", errors="replace")
    elif rest:
        sys.exit(__doc__)

    started = time.monotonic()
    last_output = started
    done, last_line, failed = 0, "", 0

    def show(text):
        nonlocal last_output
        sys.stdout.write(text + "\n")
        sys.stdout.flush()
        last_output = time.monotonic()

    def status():
        elapsed = int(time.monotonic() - started)
        if mode == "--ninja":
            where = f"{done}/{total} steps" if total else "starting"
            step = f", last: {last_line[:90]}" if last_line else ""
            return f"   {label}: {where} after {elapsed} s{step}"
        if mode == "--ctest":
            where = f"{done}/{total} tests done" if total else "starting"
            fails = f", {failed} failed" if failed else ""
            return f"   {label}: {where}{fails} after {elapsed} s"
        if mode == "--count":
            return f"   {label}: {done}/{total} {what} after {elapsed} s"
        if mode == "--pass":
            return f"   {label}: running for {elapsed} s"
        return f"   {label}: running for {elapsed} s" + (f", last: {last_line[:100]}" if last_line else "")

    def take(line):
        nonlocal done, total, last_line, failed
        if log:
            log.write(line + "\n")
        if mode == "--quiet":
            if line.strip():
                last_line = line.strip()
            return
        if mode == "--count":
            done += 1
            return
        if mode == "--pass":
            show(line)
            return
        if mode == "--ninja":
            step = NINJA_STEP.match(line)
            if step:
                done, total, last_line = int(step.group(1)), int(step.group(2)), step.group(3)
                return
            show(line)
            return
        if CTEST_START.match(line):
            return
        result = CTEST_DONE.match(line)
        if result:
            done, total = max(done, int(result.group(1))), int(result.group(2))
            if CTEST_ROUTINE.search(line):
                return
            failed += 1
        show(line)

    source = sys.stdin.buffer.fileno()
    pending = b""
    while True:
        wait = max(0.0, QUIET_FOR - (time.monotonic() - last_output))
        ready, _, _ = select.select([source], [], [], wait)
        if not ready:
            show(status())
            continue
        chunk = os.read(source, 65536)
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            take(line.decode("utf-8", errors="replace").rstrip("\r"))
    if pending:
        take(pending.decode("utf-8", errors="replace"))
    if mode in ("--ninja", "--count") and done:
        show(status().replace(" after ", " in "))
    if log:
        log.close()


if __name__ == "__main__":
    main()
