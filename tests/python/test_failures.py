"""A failing tick raises FloatingPointError and leaves the lattice as the failing pass leaves it."""

import numpy as np
import pytest

import frostbloom


def test_failed_growth_step_changes_no_cell():
    lattice = frostbloom.Lattice(cols=9, rows=9, beta="1e4930")
    vapour, frozen = lattice.vapour, lattice.frozen
    # The supply added to a receptive neighbour of the seed overflows: the growth step ends
    # there, before any cell is written.
    for _ in range(2):  # and again on the next try, from the same state
        with pytest.raises(FloatingPointError, match="^Floating point overflow$") as raised:
            lattice.step(alpha="1.18e4932", n=5)
        assert raised.value.developed.dtype == np.int64
        assert len(raised.value.developed) == 0
        assert lattice.tick == 0
        np.testing.assert_array_equal(lattice.vapour, vapour)
        np.testing.assert_array_equal(lattice.frozen, frozen)


def test_failed_freezing_writes_the_cells_before_the_failing_one(peer):
    cols, rows, beta, alpha = 7, 6, "1.1e4932", "0"
    lattice = frostbloom.Lattice(cols=cols, rows=rows, beta=beta)
    before = lattice.vapour.ravel()
    frozen_before = lattice.frozen.ravel()
    with pytest.raises(FloatingPointError, match="^Floating point overflow$") as raised:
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


def test_completed_ticks_before_a_failure_are_kept():
    # A tick includes the grey pass: the seed's vapour x 25 leaves the 64-bit range in tick 4.
    lattice = frostbloom.Lattice(cols=9, rows=9)
    with pytest.raises(FloatingPointError, match="^Invalid floating point operation$") as raised:
        lattice.step(alpha="1e17", n=10)
    completed = frostbloom.run(cols=9, rows=9, alpha="1e17", steps=3)
    np.testing.assert_array_equal(raised.value.developed, completed)
    assert lattice.tick == 3
    # Tick 4 failed in its grey pass, after its freezing had frozen every cell.
    assert completed[-1] < 81
    assert lattice.developed == 81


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
