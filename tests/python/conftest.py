"""Shared helpers: the runner and the NumPy peer as independent references for the module."""

import importlib.util
import os
import signal
import subprocess
import threading

import numpy as np
import pytest


def runner_path():
    path = os.environ.get("FROSTBLOOM_RUN")
    if not path:
        pytest.skip("frostbloom-run is not built (the window and runner are switched off)")
    return path


class RunnerResult:
    def __init__(self, status, curve, field_text, error):
        self.status = status
        self.curve = curve  # developed count per completed tick
        self.field_text = field_text  # lines of "%.20Le" or "%.16e" values, or None
        self.error = error  # standard error without the program's name


def run_runner(tmp_path, *args, field=True):
    """Runs frostbloom-run with the given options and reads back its curve and field."""
    field_file = tmp_path / "field.csv"
    command = [runner_path(), *args, "--curve", "-"]
    if field:
        command += ["--field", str(field_file)]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120, check=False)
    lines = done.stdout.splitlines()
    assert lines[:1] in ([], ["step,developed"]), done.stdout  # no curve for a refused command
    curve = np.array([int(line.split(",")[1]) for line in lines[1:]], dtype=np.int64)
    field_text = field_file.read_text().splitlines() if field and field_file.exists() else None
    error = done.stderr.strip().removeprefix("frostbloom-run: ")
    return RunnerResult(done.returncode, curve, field_text, error)


def field_text(values):
    """Values in the runner's --field format: printf "%.20Le" (extended) or "%.16e" (double),
    comma-separated rows."""
    digits = 16 if values.dtype == np.float64 else 20
    return [
        ",".join(np.format_float_scientific(v, precision=digits, unique=False, exp_digits=2)
                 for v in row)
        for row in values
    ]


@pytest.fixture(scope="session")
def peer():
    """The vectorised NumPy implementation under bench/, loaded as a module."""
    loader_spec = importlib.util.spec_from_file_location("numpy_peer", os.environ["FROSTBLOOM_PEER"])
    module = importlib.util.module_from_spec(loader_spec)
    loader_spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="session", autouse=True)
def ctrl_c_raises_keyboard_interrupt():
    """Python installs its KeyboardInterrupt handler only when SIGINT is not ignored at its start,
    and a shell without job control starts its background jobs with SIGINT ignored: under such a
    CI the tests' Ctrl-C would be lost, and their endless steps would never end. Python's own
    handler is put in place for the session."""
    previous = signal.getsignal(signal.SIGINT)
    signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def interrupt_soon(seconds):
    """Sends this process SIGINT, as Ctrl-C does, after the given seconds; returns the timer."""
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer
