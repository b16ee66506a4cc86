"""Long runs as a study makes them: a bound of steps far beyond what the runs reach costs no
memory, and the ticks go on while a busy Python thread holds the GIL."""

import subprocess
import sys
import textwrap

import pytest

LIMIT = 1 << 30  # bytes of data the child may map


def run_child(script, timeout=120):
    """Runs script in a Python of its own whose data may not exceed LIMIT, so that going over
    it fails with MemoryError instead of depending on the machine's memory."""
    preamble = textwrap.dedent(f"""
        import resource
        resource.setrlimit(resource.RLIMIT_DATA, ({LIMIT}, {LIMIT}))
        import os, signal, threading
        signal.signal(signal.SIGINT, signal.default_int_handler)  # even if started ignoring it
        import numpy as np
        import frostbloom
        """)
    return subprocess.run([sys.executable, "-c", preamble + textwrap.dedent(script)],
                          capture_output=True, text=True, timeout=timeout, check=False)


# Each stopped long before its 10^9 ticks, by its callback or by Ctrl-C.
@pytest.mark.parametrize("script", [
    # The disc runs end by themselves; the callback stops the sweep after the first.
    """
    curves = frostbloom.sweep(["0.4", "0.5", "0.6"], gammas=["0.01"], model="reiter", radius=12,
                              steps=10**9, jobs=1, callback=lambda done, total: False)
    assert curves.finished[0, 0] and curves.shape[2] < 10**4, curves.shape
    """,
    """
    threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
    try:
        frostbloom.sweep(["0.3", "0.4"], ["0.002"], steps=10**9, cols=41, rows=41, jobs=2)
    except KeyboardInterrupt as interrupt:
        assert interrupt.developed.shape[:2] == (2, 1) and interrupt.developed.shape[2] < 10**9
    else:
        raise AssertionError("not interrupted")
    """,
    """
    curve = frostbloom.run(cols=21, rows=21, steps=10**9, every=100,
                           callback=lambda done, total: done < 300)
    assert len(curve) == 300
    """,
    """
    lat = frostbloom.Lattice(cols=21, rows=21)
    assert len(lat.step(n=10**9, every=100, callback=lambda done, total: done < 300)) == 300
    """,
])
def test_steps_far_beyond_the_run_take_no_memory(script):
    done = run_child(script)
    assert (done.returncode, done.stderr) == (0, "")


# A switch interval of half a second: each time the ticks take the GIL back from the busy thread
# they wait that long. Taken at every tick, 1000 ticks wait minutes (the busy thread wins the GIL
# back between most of them) against the child's 60 s. Off Python's main thread, where no signal
# handler runs, the ticks take it only to hand back their result.
@pytest.mark.parametrize("call", [
    "frostbloom.Lattice(cols=101, rows=101, threads=1).step(n=1000)",
    "frostbloom.run(cols=101, rows=101, threads=1, steps=1000)",
])
def test_ticks_leave_the_gil_to_a_busy_thread(call):
    done = run_child(f"""
        import sys
        sys.setswitchinterval(0.5)
        counts = []
        thread = threading.Thread(target=lambda: counts.append(len({call})))
        thread.start()
        while thread.is_alive():  # busy, on the main thread
            pass
        assert counts == [1000]
        """, timeout=60)
    assert (done.returncode, done.stderr) == (0, "")
