"""Shared by the tests: where the tree and the native program are, and which
verlix module is under test (the installed one, not the source folder)."""
import os
import subprocess
import sys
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


@pytest.fixture(scope="session")
def fault_shim(tmp_path_factory):
    """The C tests' fault shim (tests/fault_shim.c), built here, and the
    environment that loads it into a process with the faults given (after
    whatever is preloaded already: a sanitizer's runtime must come first)."""
    shim = tmp_path_factory.mktemp("shim") / "fault_shim.so"
    # The compiler is not under test: not under what is preloaded for the tests either.
    compiler_env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    subprocess.run(["cc", "-shared", "-fPIC", "-o", shim, TREE / "tests" / "fault_shim.c", "-ldl"], check=True,
                   env=compiler_env)
    preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), str(shim)]))

    def environment(faults, **more):
        return dict(os.environ, LD_PRELOAD=preload, VERLIX_FAULTS=faults, **more)

    return environment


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


def in_own_process(module, function, timeout=120):
    """Runs FUNCTION of the tests' MODULE in an interpreter of its own,
    bounded in time: for a test whose failure may be a deadlock with the
    GIL held, which no thread of this process could end."""
    tests = str(Path(__file__).resolve().parent)
    path = os.pathsep.join(filter(None, [tests, os.environ.get("PYTHONPATH")]))
    done = subprocess.run([sys.executable, "-c", f"import {module}; {module}.{function}()"],
                          env=dict(os.environ, PYTHONPATH=path), capture_output=True, text=True,
                          timeout=timeout)
    assert done.returncode == 0, done.stderr
