"""A sweep into a directory is the runner's own work: the same files, byte for byte, and the
runner's refusals."""

import subprocess

import pytest

import frostbloom
from conftest import interrupt_soon, runner_path


def files_of(directory):
    return {path.name: path.read_bytes() for path in sorted(directory.iterdir())}


# The sweep's keyword arguments and the runner's words for the same sweep.
CASES = [
    (dict(betas=["0.3", "0.4"], alphas=[0.002, "0.003"], cols=21, rows=17, steps=30, jobs=2),
     ["--beta", "0.3,0.4", "--alpha", "0.002,0.003", "--cols", "21", "--rows", "17",
      "--steps", "30", "--jobs", "2"]),
    (dict(betas="0.3:0.4:0.05", alpha="0.002", lattice="hex", cols=12, rows=10, steps=12,
          precision="double", gif=True),
     ["--beta", "0.3:0.4:0.05", "--alpha", "0.002", "--lattice", "hex", "--cols", "12",
      "--rows", "10", "--steps", "12", "--precision", "double", "--gif"]),
    (dict(model="reiter", betas=[0.4, 0.5], gammas=["0.001"], radius=12),
     ["--model", "reiter", "--beta", "0.4,0.5", "--gamma", "0.001", "--radius", "12"]),
]


@pytest.mark.parametrize("arguments,words", CASES)
def test_a_sweep_into_a_directory_is_the_runners(tmp_path, arguments, words):
    runner = runner_path()
    done = subprocess.run([runner, *words, "--out", str(tmp_path / "runner")],
                          capture_output=True, text=True, timeout=120, check=False)
    assert done.returncode == 0, done.stderr

    assert frostbloom.sweep(out=tmp_path / "module", **arguments) == str(tmp_path / "module")

    expected = files_of(tmp_path / "runner")
    assert "sheet.png" in expected and "curves.csv" in expected
    assert files_of(tmp_path / "module") == expected


def test_refusals_are_the_runners(tmp_path):
    refusals = [
        (dict(steps=-1), "--steps: '-1' is negative"),
        (dict(betas=["x"]), "--beta:"),
        (dict(model="reiter", alpha="3"), "--alpha:"),
        (dict(cols=0), "--cols: '0' is below 1"),
    ]
    for arguments, message in refusals:
        with pytest.raises(ValueError, match=message.replace("(", r"\(")):
            frostbloom.sweep(out=tmp_path / "refused", **dict(dict(steps=1), **arguments))
    assert not (tmp_path / "refused").exists()  # nothing is written for a refused sweep

    # A directory that holds another sweep's parts is refused as the runner refuses it.
    frostbloom._frostbloom.run_files(["--beta", "0.3,0.4", "--steps", "2", "--cols", "9",
                                      "--rows", "9", "--shard", "1/2",
                                      "--out", str(tmp_path / "parts")])
    with pytest.raises(ValueError, match="holds another sweep's parts"):
        frostbloom.sweep(out=tmp_path / "parts", betas=["0.5"], steps=2, cols=9, rows=9)

    with pytest.raises(ValueError, match="out:"):
        frostbloom.sweep(out=tmp_path / "x", betas=["0.3"], picture=True)
    with pytest.raises(ValueError, match="gif:"):
        frostbloom.sweep(betas=["0.3"], gif=True)


def test_failed_runs_raise_with_the_runners_messages(tmp_path):
    with pytest.raises(RuntimeError) as raised:
        frostbloom.sweep(out=tmp_path / "failed", betas=["1e4932", "0.3"], alphas=["1e4931"],
                         steps=3, cols=5, rows=5)
    # Each at the seed's upper left neighbour, the first cell in row order with the supply.
    assert str(raised.value).splitlines() == [
        "beta=1e4932 alpha=1e4931: tick 1, row 1, column 1: Floating point overflow",
        "beta=0.3 alpha=1e4931: tick 1, row 1, column 1: Floating point overflow"]
    # The curves up to the failures are kept, as the runner keeps them.
    assert (tmp_path / "failed" / "curves.csv").exists()


def test_ctrl_c_stops_a_sweep_into_a_directory(tmp_path):
    timer = interrupt_soon(0.5)
    try:
        with pytest.raises(KeyboardInterrupt):
            frostbloom.sweep(out=tmp_path / "stopped", betas=["0.3", "0.31", "0.32"],
                             cols=801, rows=801, steps=100000, jobs=1)
    finally:
        timer.cancel()
    # As the interrupted runner leaves it: no curves, no sheet.
    assert not (tmp_path / "stopped" / "curves.csv").exists()
    assert not (tmp_path / "stopped" / "sheet.png").exists()
