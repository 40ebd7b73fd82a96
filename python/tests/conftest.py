"""Fixtures of the package's tests: the files that make_gate_files writes
through the library (value(item, t, i) = 100 item + 10 t + i / 4 for the i-th
value, one undefined value in the last item), a fresh copy of them per test
that writes, and the tidewell command.

The CTest entry sets TW_MAKE_GATE_FILES, TW_CLI and TW_TEST_DATA and puts the
built package on PYTHONPATH.
"""
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest


def value(item, t, i):
    return np.float32(100 * item + 10 * t + 0.25 * np.asarray(i))


# File, item, the undefined (timestep, index) of its last item.
GATE_FILES = {
    "elements.rvxu": (2, (1, 2)),
    "nodes.rvxu": (1, (1, 4)),
    "layered.rvxu": (2, (1, 3)),
    "grid.rvx2": (1, (1, 5)),
    "series.rvx0": (1, (1, 0)),
}


def _env(name):
    path = os.environ.get(name)
    if not path:
        pytest.skip(f"{name} is not set (run through ctest)")
    return path


@pytest.fixture(scope="session")
def gate_dir(tmp_path_factory):
    folder = tmp_path_factory.mktemp("gate")
    subprocess.run([_env("TW_MAKE_GATE_FILES"), str(folder)], check=True)
    return folder


@pytest.fixture
def gate(gate_dir, tmp_path):
    """A copy of the gate files that a test may change."""
    for f in gate_dir.iterdir():
        shutil.copy(f, tmp_path / f.name)
    return tmp_path


@pytest.fixture(scope="session")
def cli():
    return _env("TW_CLI")


@pytest.fixture(scope="session")
def data_dir():
    return pathlib.Path(_env("TW_TEST_DATA"))
