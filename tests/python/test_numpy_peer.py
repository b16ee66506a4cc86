"""The NumPy peer used for the benchmarks grows the same model: in longdouble, bit for bit."""

import numpy as np
import pytest

import frostbloom


@pytest.mark.parametrize("cols,rows,beta,alpha,steps", [
    (41, 37, "0.3", "0.002", 30),
    (1, 5, "0.35", "0.003", 8),
    (6, 1, "0.35", "0.003", 8),
    (2, 3, "0.6", "0.01", 8),
])
def test_longdouble_peer_is_exact(peer, cols, rows, beta, alpha, steps):
    grown = peer.Lattice(cols, rows, np.longdouble(beta), np.longdouble)
    curve = [grown.tick(np.longdouble(alpha)) for _ in range(steps)]

    lattice = frostbloom.Lattice(cols=cols, rows=rows, beta=beta)
    np.testing.assert_array_equal(lattice.step(alpha=alpha, n=steps), curve)
    np.testing.assert_array_equal(lattice.vapour, grown.vapour)
    np.testing.assert_array_equal(lattice.frozen, grown.frozen)


def test_float64_peer_is_close_but_not_exact(peer):
    grown = peer.Lattice(41, 37, np.float64("0.3"), np.float64)
    for _ in range(30):
        grown.tick(np.float64("0.002"))
    lattice = frostbloom.Lattice(cols=41, rows=37)
    lattice.step(n=30)
    exact = lattice.vapour
    np.testing.assert_allclose(grown.vapour, exact.astype(np.float64), rtol=1e-12)
    assert np.any(grown.vapour.astype(np.longdouble) != exact)


@pytest.mark.parametrize("beta,alpha,message", [
    ("1.1e4932", "0", "Floating point overflow"),  # inflow plus background, when freezing
    ("0.3", "1e17", "Invalid floating point operation"),  # greys beyond 64 bits, tick 4
])
def test_peer_reports_faults(peer, beta, alpha, message):
    grown = peer.Lattice(9, 9, np.longdouble(beta), np.longdouble)
    with pytest.raises(peer.TickError, match=f"^{message}$"):
        for _ in range(10):
            grown.tick(np.longdouble(alpha))
