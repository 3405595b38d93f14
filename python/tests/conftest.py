"""Shared by the tests: where the tree and the native program are, and which
verlix module is under test (the installed one, not the source folder)."""
import os
import threading
import time
from pathlib import Path

import pytest

import verlix

TREE = Path(__file__).resolve().parents[2]


def pytest_report_header(config):
    return f"verlix {verlix.__version__} ({verlix.implementation()}) from {verlix.__file__}"


@pytest.fixture(scope="session")
def native_program():
    """The verlix program built from this tree, whose bytes python -m verlix
    must give: $VERLIX_PROGRAM (CI sets it; unset, these tests are skipped)."""
    program = os.environ.get("VERLIX_PROGRAM")
    if not program:
        pytest.skip("VERLIX_PROGRAM (the native verlix program) is not set")
    if not os.access(program, os.X_OK):
        pytest.fail(f"VERLIX_PROGRAM={program} is not an executable program")
    return program


def gil_pause(call):
    """Runs call in another thread while this one keeps ticking; returns
    the longest pause between ticks during the call, and the call's time.
    With the GIL held through the call, this thread could not run at all
    while it lasts: the pause would be nearly the whole call. Released, the
    pauses stay far shorter (the switch interval, 5 ms, at most, where both
    threads run Python)."""
    span = {}

    def work():
        span["start"] = time.perf_counter()
        call()
        span["end"] = time.perf_counter()

    ticks = []
    worker = threading.Thread(target=work)
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    start, end = span["start"], span["end"]
    points = [start] + [t for t in ticks if start < t < end] + [end]
    return max(b - a for a, b in zip(points, points[1:])), end - start
