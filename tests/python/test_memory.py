"""A lattice that cannot fit is refused before anything is taken, naming the bytes it needs and
the bytes free; a sweep runs no more runs at once than the memory holds."""

import os
import re
import subprocess
import sys
import textwrap

import pytest

import frostbloom

NEED = re.compile(r"needs ([\d,]+) bytes; ([\d,]+) bytes are free$")


def bytes_in(message):
    need, free = NEED.search(message).groups()
    return int(need.replace(",", "")), int(free.replace(",", ""))


# Far more than any machine's memory: 10^12 cells (22 TB), or a disc of the largest radius in
# Gravner and Griffeath's model (137 GB).
@pytest.mark.parametrize("precision,per_cell", [("extended", 22), ("double", 14)])
def test_frostbloom_lattice_too_large_names_its_bytes(precision, per_cell):
    with pytest.raises(MemoryError, match=r"^a lattice of 1000000 x 1000000 cells in " +
                       precision) as raised:
        frostbloom.Lattice(cols=10**6, rows=10**6, precision=precision)
    need, free = bytes_in(str(raised.value))
    cells = 10**12
    # The README's bytes per cell, and a little more per row and per thread.
    assert per_cell * cells <= need < per_cell * cells * 1.001
    assert free < need


@pytest.mark.parametrize("call", [
    lambda: frostbloom.run(cols=10**6, rows=10**6, steps=1),
    lambda: frostbloom.sweep(["0.3"], ["0.002"], cols=10**6, rows=10**6, steps=1),
    lambda: frostbloom.Lattice(model="gg", radius=20000, precision="extended"),
])
def test_every_way_to_a_lattice_checks_its_memory(call):
    with pytest.raises(MemoryError, match=NEED):
        call()


def memory_group_parent():
    """A folder where this process may make a memory control group with a limit of its own, and
    the name of the limit's file there; None where it cannot (not root, no memory controller)."""
    if os.geteuid() != 0:
        return None
    with open("/proc/self/cgroup") as groups:
        for line in groups:
            _, controllers, path = line.rstrip("\n").split(":", 2)
            if "memory" in controllers.split(","):  # version 1
                folder = os.path.join("/sys/fs/cgroup/memory", path.lstrip("/"))
                return folder, "memory.limit_in_bytes"
    try:
        with open("/sys/fs/cgroup/cgroup.subtree_control") as controllers:
            if "memory" in controllers.read().split():
                return "/sys/fs/cgroup", "memory.max"
    except OSError:
        pass
    return None


SWEEP_IN_A_GROUP = """
    import sys
    with open(sys.argv[1], "w") as procs:
        procs.write("0")
    import frostbloom
    curves = frostbloom.sweep(["0.3", "0.30"], ["0.002", "0.0020"], cols=1500, rows=1500, steps=2,
                              jobs=4, threads=1)
    print("ran", bool(curves.finished.all()))
    """


# Four runs of 86 MB each, in a group of 150 MB: one fits at a time, four at once would end the
# interpreter by the kernel's hand.
def test_a_sweep_runs_no_more_runs_at_once_than_the_memory_holds():
    parent = memory_group_parent()
    if parent is None:
        pytest.skip("needs root and a memory control group")
    folder, limit = parent
    group = os.path.join(folder, f"frostbloom-test-{os.getpid()}")
    try:
        os.mkdir(group)
    except OSError as error:
        pytest.skip(f"cannot make a memory control group: {error}")
    try:
        with open(os.path.join(group, limit), "w") as most:
            most.write(str(150 << 20))
        done = subprocess.run([sys.executable, "-c", textwrap.dedent(SWEEP_IN_A_GROUP),
                               os.path.join(group, "cgroup.procs")],
                              capture_output=True, text=True, timeout=300, check=False)
    finally:
        os.rmdir(group)
    assert done.returncode == 0, (done.returncode, done.stderr)
    assert done.stdout == "ran True\n", done.stdout + done.stderr



STEP_UNDER_A_LIMIT = """
    import resource
    import frostbloom
    lattice = frostbloom.Lattice(cols=3, rows=3)
    resource.setrlimit(resource.RLIMIT_AS, (400 * 2**20, 400 * 2**20))
    try:
        lattice.step(n=2**40)
    except MemoryError as error:
        print("MemoryError:", error)
    print(lattice.tick, len(lattice.curve))
    """


# Memory that runs out within a step raises the lattice's own MemoryError with the bytes the curve
# needs, and leaves the lattice at the last tick it counted, its curve as long.
def test_a_step_whose_curve_runs_out_of_memory_names_its_bytes():
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(STEP_UNDER_A_LIMIT)],
                          capture_output=True, text=True, timeout=300, check=False)
    assert done.returncode == 0, done.stderr
    error, counts = done.stdout.splitlines()
    found = re.fullmatch(r"MemoryError: step\(n=1099511627776\): the curve of its ticks needs "
                         r"17,592,186,044,416 bytes \(16 a tick\); [\d,]+ bytes are free; out of "
                         r"memory after (\d+) ticks, the lattice is at tick (\d+)", error)
    assert found, error
    assert found.group(1) == found.group(2)
    assert counts == f"{found.group(2)} {found.group(2)}"
