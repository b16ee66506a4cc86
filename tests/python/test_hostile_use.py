"""A Lattice made around its constructor, and sweeps the system will not give threads, raise."""

import os
import subprocess
import sys
import textwrap

import pytest

import frostbloom

HERE = os.path.dirname(os.path.abspath(__file__))

# Every property and method of a Lattice.
USES = {
    "model": lambda lat: lat.model,
    "precision": lambda lat: lat.precision,
    "cols": lambda lat: lat.cols,
    "rows": lambda lat: lat.rows,
    "lattice": lambda lat: lat.lattice,
    "threads": lambda lat: lat.threads,
    "beta": lambda lat: lat.beta,
    "parameters": lambda lat: lat.parameters,
    "tick": lambda lat: lat.tick,
    "developed": lambda lat: lat.developed,
    "ended": lambda lat: lat.ended,
    "vapour": lambda lat: lat.vapour,
    "frozen": lambda lat: lat.frozen,
    "values": lambda lat: lat.values,
    "ice": lambda lat: lat.ice,
    "step": lambda lat: lat.step(),
    "picture": lambda lat: lat.picture(),
    "repr": repr,
}


def in_child(code, preexec_fn=None):
    """Runs code in a child interpreter, so that a crash fails the test instead of ending pytest."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, timeout=300, check=False, preexec_fn=preexec_fn)


@pytest.mark.parametrize("name", USES)
def test_a_lattice_made_without_its_constructor_raises_type_error(name):
    done = in_child(f"""
        import sys
        sys.path.insert(0, {HERE!r})
        import frostbloom
        from test_hostile_use import USES
        try:
            USES[{name!r}](frostbloom.Lattice.__new__(frostbloom.Lattice))
        except TypeError as error:
            print("TypeError:", error)
        """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("TypeError: this frostbloom.Lattice was never initialised"), (
        done.stdout + done.stderr)


def test_a_constructed_lattice_still_answers():
    lat = frostbloom.Lattice(cols=5, rows=4)
    assert (lat.cols, lat.rows, lat.tick) == (5, 4, 0)
    assert lat.vapour.shape == (4, 5)
    assert repr(lat) == "<frostbloom.Lattice frostbloom extended 5 x 4 square>"


def pids_root():
    if os.geteuid() != 0:
        return None
    if os.path.exists("/sys/fs/cgroup/pids/cgroup.procs"):
        return "/sys/fs/cgroup/pids"
    try:
        with open("/sys/fs/cgroup/cgroup.subtree_control") as controllers:
            if "pids" in controllers.read().split():
                return "/sys/fs/cgroup"
    except OSError:
        pass
    return None


SWEEP_RAISES = """
    import frostbloom
    try:
        frostbloom.sweep(["0.3"] * {betas}, ["0.002"] * {alphas}, steps={steps}, cols={cols},
                         rows={rows}, jobs={jobs}, threads=1)
        print("ran")
    except RuntimeError as error:
        print("RuntimeError:", error)
    print("alive")
    """


def test_a_sweep_of_more_jobs_than_threads_can_start_raises():
    done = in_child(SWEEP_RAISES.format(betas=200, alphas=200, jobs=40000, steps=1, cols=3, rows=2))
    assert done.returncode == 0, done.stderr
    first, alive = done.stdout.splitlines()
    assert alive == "alive"
    # A machine that starts all 40000 threads runs the sweep.
    assert first == "ran" or first.startswith("RuntimeError: sweep: cannot start thread "), first


def test_a_sweep_in_a_group_of_four_threads_raises_and_the_interpreter_lives_on(tmp_path):
    root = pids_root()
    if root is None:
        pytest.skip("needs root and a pids control group")
    group = os.path.join(root, f"frostbloom-test-{os.getpid()}")
    os.mkdir(group)
    try:
        with open(os.path.join(group, "pids.max"), "w") as limit:
            limit.write("4")

        def join():
            with open(os.path.join(group, "cgroup.procs"), "w") as procs:
                procs.write("0")

        # Runs long enough that none ends, and lets its thread go, before the fourth thread is
        # asked for: a thread that has ended no longer counts in the group.
        code = SWEEP_RAISES.format(betas=4, alphas=4, jobs=8, steps=2000, cols=60, rows=60)
        done = in_child(code, preexec_fn=join)
    finally:
        os.rmdir(group)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[-1] == "alive", done.stdout + done.stderr
    assert lines[0].startswith("RuntimeError: sweep: cannot start thread "), lines[0]
    assert lines[0].endswith(" of 8 for the runs (Resource temporarily unavailable); "
                             "pass fewer jobs"), lines[0]
