"""Shared by the tests: where the tree and the native program are, and which
verlix module is under test (the installed one, not the source folder)."""
import os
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
