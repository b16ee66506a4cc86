"""A failing tick raises FloatingPointError and leaves the lattice as the failing pass leaves it."""

from functools import partial

import inspect
from typing import Optional

import numpy as np
import pytest

import frostbloom
from conftest import run_runner


def test_failed_growth_step_changes_no_cell():
    lattice = frostbloom.Lattice(cols=9, rows=9, beta="0.3")
    # The seed and its neighbours take the supply, and their greys leave the extended range: the
    # first tick fails in its grey pass, after freezing has written every cell, at the first of
    # them in row order.
    with pytest.raises(FloatingPointError,
                       match=r"^tick 1, row 3, column 3: Floating point overflow$") as raised:
        lattice.step(alpha="1.1e4932")
    assert (raised.value.tick, raised.value.cell) == (1, (3, 3))
    assert lattice.tick == 0
    vapour, frozen = lattice.vapour.copy(), lattice.frozen.copy()
    assert vapour[4, 4] == np.longdouble("1.1e4932")
    # The next supply overflows at that cell, the first with vapour: the growth step ends there,
    # before any cell is written.
    for _ in range(2):  # and again on the next try, from the same state
        with pytest.raises(FloatingPointError,
                           match=r"^tick 1, row 3, column 3: Floating point overflow$") as raised:
            lattice.step(alpha="1.1e4932", n=5)
        assert raised.value.developed.dtype == np.int64
        assert len(raised.value.developed) == 0
        assert lattice.tick == 0
        np.testing.assert_array_equal(lattice.vapour, vapour)
        np.testing.assert_array_equal(lattice.frozen, frozen)


def test_failed_grey_pass_keeps_the_greys_from_the_failing_cell_on(peer):
    cols, rows, alpha = 11, 9, "1e17"
    lattice = frostbloom.Lattice(cols=cols, rows=rows)
    np.testing.assert_array_equal(lattice.step(alpha=alpha, n=3), [9, 25, 49])
    greys_before = lattice.picture()[::4, ::4].ravel()
    with pytest.raises(FloatingPointError, match=r"^tick 4, row \d+, column \d+: Invalid floating "
                                                 r"point operation$") as raised:
        lattice.step(alpha=alpha, n=3)
    assert len(raised.value.developed) == 0
    assert lattice.tick == 3

    # The growth step and freezing completed: the peer grows the same cells.
    grown = peer.Lattice(cols, rows, np.longdouble("0.3"), np.longdouble)
    for _ in range(3):
        grown.tick(np.longdouble(alpha))
    grown._grow(np.longdouble(alpha))
    np.testing.assert_array_equal(lattice.vapour, grown.vapour)
    np.testing.assert_array_equal(lattice.frozen, grown.frozen)

    # The greys: new up to the first cell whose rounded product leaves 64 bits, old from there.
    scaled = np.where(grown.frozen, grown.vapour * 25, grown.vapour * 125).ravel()
    rounded = np.rint(scaled)
    failing = int(np.flatnonzero((rounded < -(2.0**63)) | (rounded >= 2.0**63))[0])
    level = rounded[:failing].astype(np.int64)
    new = np.where(grown.frozen.ravel()[:failing], 255 - level, level) % 256
    greys = lattice.picture()[::4, ::4].ravel()
    np.testing.assert_array_equal(greys[:failing], new)
    np.testing.assert_array_equal(greys[failing:], greys_before[failing:])
    # The error names that cell.
    row, column = divmod(failing, cols)
    assert (raised.value.tick, raised.value.cell) == (4, (row, column))
    assert str(raised.value) == "tick 4, row %d, column %d: Invalid floating point operation" % (
        row, column)


def test_failed_freezing_writes_the_cells_before_the_failing_one(peer):
    cols, rows, beta, alpha = 7, 6, "1.1e4932", "0"
    lattice = frostbloom.Lattice(cols=cols, rows=rows, beta=beta)
    before = lattice.vapour.ravel()
    frozen_before = lattice.frozen.ravel()
    with pytest.raises(FloatingPointError, match="Floating point overflow$") as raised:
        lattice.step(alpha=alpha, n=2)
    assert len(raised.value.developed) == 0
    assert lattice.tick == 0

    # Where the sums overflow, from the peer's arrays: the first such cell in row order fails.
    grown = peer.Lattice(cols, rows, np.longdouble(beta), np.longdouble)
    with np.errstate(over="ignore"):
        grown._grow(np.longdouble(alpha))
    new = grown.vapour.ravel()
    failing = int(np.flatnonzero(np.isinf(new))[0])
    after = lattice.vapour.ravel()
    np.testing.assert_array_equal(after[:failing], new[:failing])
    np.testing.assert_array_equal(after[failing:], before[failing:])
    frozen = lattice.frozen.ravel()
    np.testing.assert_array_equal(frozen[:failing], frozen_before[:failing] | (new[:failing] >= 1))
    np.testing.assert_array_equal(frozen[failing:], frozen_before[failing:])
    # The error names that cell.
    row, column = divmod(failing, cols)
    assert (raised.value.tick, raised.value.cell) == (1, (row, column))
    assert str(raised.value) == "tick 1, row %d, column %d: Floating point overflow" % (row, column)


def test_completed_ticks_before_a_failure_are_kept():
    lattice = frostbloom.Lattice(cols=9, rows=9)
    with pytest.raises(FloatingPointError) as raised:
        lattice.step(alpha="1e17", n=6)
    np.testing.assert_array_equal(raised.value.developed, [9, 25, 49])
    assert lattice.tick == 3


def test_negative_count_of_ticks_is_refused():
    lattice = frostbloom.Lattice(cols=3, rows=3)
    with pytest.raises(ValueError, match="^n: -1 is negative$"):
        lattice.step(n=-1)
    assert len(lattice.step(n=0)) == 0
    assert lattice.tick == 0


@pytest.mark.parametrize("arguments,message", [
    ({"cols": 0}, "^cols: 0 is below 1$"),
    ({"rows": -3}, "^rows: -3 is below 1$"),
    ({"lattice": "round"}, "^lattice: 'round' is not one of "),
])
def test_bad_shape_is_refused(arguments, message):
    with pytest.raises(ValueError, match=message):
        frostbloom.Lattice(**arguments)


def small_step(**arguments):
    return frostbloom.Lattice(cols=3, rows=3).step(**arguments)


CALLS = {
    "Lattice": partial(frostbloom.Lattice, cols=3, rows=3),
    "step": small_step,
    "run": partial(frostbloom.run, cols=3, rows=3, steps=2),
    "sweep": partial(frostbloom.sweep, ["0.3"], ["0.002"], cols=3, rows=3, steps=2),
}


@pytest.mark.parametrize("call,arguments,error,message", [
    ("Lattice", {"cols": True}, TypeError, "^cols: expected an int, not bool$"),
    ("Lattice", {"rows": False}, TypeError, "^rows: expected an int, not bool$"),
    ("Lattice", {"threads": True}, TypeError, "^threads: expected an int, not bool$"),
    ("step", {"n": True}, TypeError, "^n: expected an int, not bool$"),
    ("run", {"steps": True}, TypeError, "^steps: expected an int, not bool$"),
    ("sweep", {"jobs": True}, TypeError, "^jobs: expected an int, not bool$"),
    ("run", {"cols": 3.0}, TypeError, "^cols: expected an int, not float$"),
    ("sweep", {"rows": "3"}, TypeError, "^rows: expected an int, not str$"),
    ("Lattice", {"cols": 2**31}, ValueError, "^cols: 2147483648 is above 2147483647$"),
    ("run", {"rows": -2**31 - 1}, ValueError, "^rows: -2147483649 is below -2147483648$"),
    ("Lattice", {"threads": 2**40}, ValueError, "^threads: 1099511627776 is above 2147483647$"),
    ("step", {"n": 2**63}, ValueError, "^n: 9223372036854775808 is above 9223372036854775807$"),
    ("run", {"steps": np.uint64(2**63)}, ValueError, "^steps: 9223372036854775808 is above "),
    ("sweep", {"jobs": 2**31}, ValueError, "^jobs: 2147483648 is above 2147483647$"),
    ("sweep", {"threads": -2**63 - 1}, ValueError, "^threads: -9223372036854775809 is below "),
    pytest.param("step", {"n": 10**5000}, ValueError, "^n: Exceeds the limit",
                 id="int too long to print"),
])
def test_bad_integer_arguments_are_named(call, arguments, error, message):
    with pytest.raises(error, match=message):
        CALLS[call](**arguments)


def test_a_sweep_refuses_a_value_given_twice():
    # As the runner refuses one text twice in a list: both runs would name one result.
    with pytest.raises(ValueError, match=r"^betas\[2\]: 0.3 is betas\[0\] again; give each "
                                         r"value once$"):
        frostbloom.sweep(["0.3", "0.4", "0.3"], ["0.002"], cols=3, rows=3, steps=2)


def test_numpy_integers_are_taken_as_ints():
    lattice = frostbloom.Lattice(cols=np.int64(9), rows=np.uint8(7), threads=np.int16(2))
    assert (lattice.cols, lattice.rows, lattice.threads) == (9, 7, 2)
    curve = lattice.step(n=np.int32(6))
    np.testing.assert_array_equal(curve, frostbloom.run(cols=9, rows=7, steps=6))
    np.testing.assert_array_equal(frostbloom.run(cols=9, rows=7, steps=np.int64(6)), curve)
    curves = frostbloom.sweep(["0.3"], ["0.002"], steps=np.int64(6), jobs=np.int8(1),
                              cols=np.int64(9), rows=np.int64(7), threads=np.int64(1))
    np.testing.assert_array_equal(curves[0, 0], curve)


@pytest.mark.parametrize("function,counts", [
    (frostbloom.Lattice.__init__, ["cols", "rows", "threads"]),
    (frostbloom.Lattice.step, ["n"]),
    (frostbloom.run, ["cols", "rows", "steps", "threads"]),
    (frostbloom.sweep, ["steps", "jobs", "cols", "rows", "threads"]),
])
def test_signatures_name_the_counts_as_ints(function, counts):
    parameters = inspect.signature(function).parameters
    for count in counts:
        assert parameters[count].annotation in (int, Optional[int]), count


# A value the model's rule cannot take: the runner and the module refuse it through the one check
# of the model, in the same words, the runner's under its option.
@pytest.mark.parametrize("model, option, text", [
    ("reiter", "--gamma", "1e308"),
    ("gravner-griffeath", "--rho", "1e308"),
    ("gravner-griffeath", "--rho", "3e307"),
])
def test_a_value_out_of_the_models_range_is_refused_in_the_runners_words(
        tmp_path, model, option, text):
    runner = run_runner(tmp_path, "--model", model, "--radius", "10", option, text, "--steps", "1",
                        field=False)
    assert runner.status == 2
    assert runner.error.startswith(option + ": '" + text + "' is out of range ("), runner.error
    with pytest.raises(ValueError) as refused:
        frostbloom.Lattice(model=model, radius=10, **{option.removeprefix("--"): text})
    assert "--" + str(refused.value) == runner.error
