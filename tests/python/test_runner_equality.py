"""The module grows exactly what frostbloom-run grows: the same curve, the same 80-bit field."""

import numpy as np
import pytest

import frostbloom
from conftest import field_text, run_runner

# cols, rows, beta, alpha, steps
CASES = [
    (101, 101, "0.3", "0.002", 40),  # the default crystal past its first diagonal growth
    (1, 1, "0.3", "0.002", 5),  # every neighbour is the cell itself
    (1, 7, "0.35", "0.003", 12),
    (7, 1, "0.35", "0.003", 12),
    (2, 2, "0.3", "0.002", 8),
    (31, 23, "0.4", "0.0015", 60),  # odd and uneven, the crystal wraps round the edges
    (24, 10, "1", "0.002", 3),  # almost everything freezes in the first tick
    (9, 9, "0", "0.002", 6),  # no growth, only the seed gains
    (9, 9, "0.3", "-0.4", 6),  # a negative supply drives the seed below zero
    (6, 5, "1e-4940", "1e-4945", 4),  # subnormal vapour
]


@pytest.mark.parametrize("cols,rows,beta,alpha,steps", CASES)
def test_step_matches_runner(tmp_path, cols, rows, beta, alpha, steps):
    expected = run_runner(tmp_path, "--cols", str(cols), "--rows", str(rows), "--beta", beta,
                          "--alpha", alpha, "--steps", str(steps))
    assert expected.status == 0, expected.error

    lattice = frostbloom.Lattice(cols=cols, rows=rows, beta=beta)
    # In two calls, to show that a step resumes where the last one ended.
    curve = np.concatenate([lattice.step(alpha=alpha, n=steps // 2),
                            lattice.step(alpha=alpha, n=steps - steps // 2)])

    np.testing.assert_array_equal(curve, expected.curve)
    assert field_text(lattice.vapour) == expected.field_text
    assert lattice.tick == steps
    assert lattice.developed == expected.curve[-1]
    assert np.count_nonzero(lattice.frozen) == lattice.developed


# The six-neighbour lattice: cols, rows, beta, alpha, steps
HEX_CASES = [
    (101, 116, "0.3", "0.002", 60),  # the default six-armed crystal
    (1, 2, "0.3", "0.002", 5),  # every neighbour wraps onto the cell or its one partner
    (3, 4, "0.35", "0.003", 12),
    (23, 20, "0.4", "0.0015", 80),  # the crystal wraps round the edges
]


@pytest.mark.parametrize("cols,rows,beta,alpha,steps", HEX_CASES)
def test_hex_step_matches_runner(tmp_path, cols, rows, beta, alpha, steps):
    expected = run_runner(tmp_path, "--lattice", "hex", "--cols", str(cols), "--rows", str(rows),
                          "--beta", beta, "--alpha", alpha, "--steps", str(steps))
    assert expected.status == 0, expected.error
    lattice = frostbloom.Lattice(cols=cols, rows=rows, beta=beta, lattice="hex")
    np.testing.assert_array_equal(lattice.step(alpha=alpha, n=steps), expected.curve)
    assert field_text(lattice.vapour) == expected.field_text
    assert lattice.lattice == "hex"


@pytest.mark.parametrize("cols,rows,beta,alpha,steps", CASES[:4])
def test_run_matches_runner(tmp_path, cols, rows, beta, alpha, steps):
    expected = run_runner(tmp_path, "--cols", str(cols), "--rows", str(rows), "--beta", beta,
                          "--alpha", alpha, "--steps", str(steps), field=False)
    curve = frostbloom.run(cols=cols, rows=rows, beta=beta, alpha=alpha, steps=steps)
    np.testing.assert_array_equal(curve, expected.curve)


# Inputs on which a tick fails: the module stops at the same tick with the same message.
FAILING = [
    ("1e4930", "1e4932", 5),  # the seed's supply overflows in the second tick
    ("0.3", "1e17", 6),  # the frozen cells' greys leave the 64-bit range
    ("1.1e4932", "0", 3),  # inflow plus a huge background overflows when freezing
]


@pytest.mark.parametrize("beta,alpha,steps", FAILING)
def test_failure_matches_runner(tmp_path, beta, alpha, steps):
    expected = run_runner(tmp_path, "--cols", "21", "--rows", "21", "--beta", beta, "--alpha",
                          alpha, "--steps", str(steps), field=False)
    lattice = frostbloom.Lattice(cols=21, rows=21, beta=beta)
    if expected.status == 0:
        np.testing.assert_array_equal(lattice.step(alpha=alpha, n=steps), expected.curve)
        return
    assert expected.status == 1
    with pytest.raises(FloatingPointError) as raised:
        lattice.step(alpha=alpha, n=steps)
    assert str(raised.value) == expected.error
    np.testing.assert_array_equal(raised.value.developed, expected.curve)
    assert lattice.tick == len(expected.curve)


@pytest.mark.parametrize("lattice,rows", [("square", 101), ("hex", 116)])
def test_default_size_is_the_runners(tmp_path, lattice, rows):
    expected = run_runner(tmp_path, "--lattice", lattice, "--steps", "20", field=False)
    assert expected.status == 0, expected.error
    np.testing.assert_array_equal(frostbloom.run(lattice=lattice, steps=20), expected.curve)
    curves = frostbloom.sweep(["0.3"], ["0.002"], lattice=lattice, steps=20)
    np.testing.assert_array_equal(curves[0, 0], expected.curve)
    grown = frostbloom.Lattice(lattice=lattice)
    assert (grown.cols, grown.rows) == (101, rows)
    np.testing.assert_array_equal(grown.step(n=20), expected.curve)
