"""A sweep is every combination run on its own: each curve is the lone run's, bit for bit."""

import concurrent.futures

import numpy as np
import pytest

import frostbloom

BETAS = ["0.3", np.longdouble("0.35"), 0.4]
ALPHAS = ["0.001", "0.003"]


@pytest.mark.parametrize("jobs", [None, 1, 3, 64])
def test_sweep_equals_single_runs(jobs):
    curves = frostbloom.sweep(BETAS, ALPHAS, steps=25, jobs=jobs, cols=21, rows=17)
    assert curves.shape == (3, 2, 25)
    assert curves.dtype == np.int64
    for i, beta in enumerate(BETAS):
        for j, alpha in enumerate(ALPHAS):
            single = frostbloom.run(cols=21, rows=17, beta=beta, alpha=alpha, steps=25)
            np.testing.assert_array_equal(curves[i, j], single)


def test_failing_run_is_named_and_the_others_finish():
    with pytest.raises(FloatingPointError) as raised:
        frostbloom.sweep(["0.3", "0.35"], ["0.002", "1e17"], steps=6, cols=9, rows=9)
    assert str(raised.value) == ("beta=0.3 alpha=1e17: tick 4, row 3, column 3: Invalid floating "
                                 "point operation")
    curves = raised.value.developed
    assert curves.shape == (2, 2, 6)
    for i, beta in enumerate(["0.3", "0.35"]):
        np.testing.assert_array_equal(curves[i, 0], frostbloom.run(cols=9, rows=9, beta=beta, steps=6))
        # A failed run's curve stops at its last completed tick.
        with pytest.raises(FloatingPointError) as alone:
            frostbloom.run(cols=9, rows=9, beta=beta, alpha="1e17", steps=6)
        done = len(alone.value.developed)
        assert 0 < done < 6
        np.testing.assert_array_equal(curves[i, 1, :done], alone.value.developed)
        assert np.all(curves[i, 1, done:] == -1)


@pytest.mark.parametrize("arguments,error,message", [
    ({"betas": "0.3", "alphas": ["0.002"]}, TypeError,
     "^betas: expected a sequence of numbers, not str$"),
    ({"betas": b"03", "alphas": ["0.002"]}, TypeError,
     "^betas: expected a sequence of numbers, not bytes$"),
    ({"betas": ["0.3"], "alphas": bytearray(b"2")}, TypeError,
     "^alphas: expected a sequence of numbers, not bytearray$"),
    ({"betas": ["0.3", "x"], "alphas": ["0.002"]}, ValueError,
     r"^betas\[1\]: 'x' is not a valid floating point value$"),
    ({"betas": ["0.3"], "alphas": ["0.002"], "jobs": 0}, ValueError, "^jobs: 0 is below 1$"),
    ({"betas": ["0.3"], "alphas": ["0.002"], "jobs": 8193}, ValueError,
     "^jobs: 8193 is more than the 8192 processors any machine has$"),
    ({"betas": ["0.3"], "alphas": ["0.002"], "steps": -1}, ValueError, "^steps: -1 is negative$"),
    # A swept parameter given as one value would be swept over all the same.
    ({"betas": ["0.3"], "alphas": ["0.002"], "beta": "0.4"}, ValueError,
     "^beta: the model frostbloom sweeps beta; give betas=$"),
    ({"model": "reiter", "betas": ["0.4"], "gammas": ["0.001"], "gamma": "0.002"}, ValueError,
     "^gamma: the model reiter sweeps gamma; give gammas=$"),
    ({"model": "gg", "rhos": ["0.8"], "betas": ["2.9"], "rho": "0.7"}, ValueError,
     "^rho: the model gravner-griffeath sweeps rho; give rhos=$"),
])
def test_bad_sweep_arguments_are_refused(arguments, error, message):
    with pytest.raises(error, match=message):
        frostbloom.sweep(**arguments)


def test_empty_sweep_gives_an_empty_array():
    assert frostbloom.sweep([], ["0.002"], steps=3).shape == (0, 1, 0)


BETAS, ALPHAS = ("0.3", "0.35", "0.4"), ("0.001", "0.002")


@pytest.fixture(scope="module")
def swept():
    return frostbloom.sweep(list(BETAS), list(ALPHAS), steps=4, cols=9, rows=9, picture=True)[0]


# What the runs kept: the axes' values, finished and pictures of those runs only.
@pytest.mark.parametrize("index,axes,runs", [
    (slice(1, None), {"beta": BETAS[1:], "alpha": ALPHAS}, (slice(1, None),)),
    ((slice(None), 0), {"beta": BETAS}, (slice(None), 0)),
    ((2, slice(None, None, -1)), {"alpha": ALPHAS[::-1]}, (2, slice(None, None, -1))),
    ((-1, slice(None), slice(None)), {"alpha": ALPHAS}, (-1,)),
])
def test_sliced_sweep_keeps_the_attributes_of_its_runs(swept, index, axes, runs):
    part = swept[index]
    assert isinstance(part, frostbloom.SweepCurves)
    assert part.axes == axes
    np.testing.assert_array_equal(part, np.asarray(swept)[index])
    np.testing.assert_array_equal(part.finished, swept.finished[runs])
    np.testing.assert_array_equal(part.pictures, swept.pictures[runs])
    assert part.finished.shape == part.shape[:-1]


# Where the runs' attributes no longer fit: a plain array.
@pytest.mark.parametrize("derive", [
    lambda curves: curves[0, 1],
    lambda curves: curves[..., 2],
    lambda curves: curves[:, :, :2],
    lambda curves: curves[[0, 2]],
    lambda curves: curves.max(axis=2),
    lambda curves: curves.sum(),
])
def test_derived_array_of_another_shape_drops_the_attributes(swept, derive):
    assert type(derive(swept)) in (np.ndarray, np.int64)


def test_comparison_keeps_the_attributes(swept):
    grown = swept >= 0
    assert isinstance(grown, frostbloom.SweepCurves) and grown.axes == swept.axes


class RecordingExecutor(concurrent.futures.Executor):
    """Runs each task at once, here, and keeps the run arguments it was given."""

    def __init__(self):
        self.runs = []

    def submit(self, task, arguments):
        self.runs.append(arguments)
        future = concurrent.futures.Future()
        future.set_result(task(arguments))
        return future


# Each task a single engine thread unless asked for more: the executor's workers (a Dask
# worker's threads_per_worker) are what runs at once.
@pytest.mark.parametrize("threads,expected", [(None, 1), (3, 3)])
def test_executor_runs_take_the_threads_asked_for(threads, expected):
    executor = RecordingExecutor()
    curves = frostbloom.sweep(["0.3", "0.4"], ["0.002"], steps=5, cols=9, rows=9,
                              threads=threads, executor=executor)
    assert [run["threads"] for run in executor.runs] == [expected, expected]
    np.testing.assert_array_equal(curves, frostbloom.sweep(["0.3", "0.4"], ["0.002"], steps=5,
                                                           cols=9, rows=9))
