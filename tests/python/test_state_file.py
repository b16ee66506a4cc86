"""The runner's state files as h5py reads them, and the refusal of one from a later version."""

import subprocess
import time

import h5py
import numpy as np
import pytest

import frostbloom
from conftest import runner_path


@pytest.mark.parametrize("model,arguments,fields", [
    ("frostbloom", ["--cols", "12", "--rows", "10"], {"vapour": (10, 12), "frozen": (10, 12),
                                                      "greys": (10, 12)}),
    ("reiter", ["--radius", "6"], {"values": None}),
    ("gravner-griffeath-3d", ["--radius", "6", "--height", "3"],
     {"attached": None, "boundary": None, "crystal": None, "vapour": None}),
])
def test_a_state_opens_in_h5py(tmp_path, model, arguments, fields):
    state = tmp_path / "s.h5"
    subprocess.run([runner_path(), "--model", model, *arguments, "--steps", "7", "--curve", "/dev/null",
                    "--state", str(state)], check=True)
    with h5py.File(state, "r") as f:
        assert f.attrs["format"] == "frostbloom-state"
        assert f.attrs["version"] == 1
        assert f.attrs["model"] == model
        assert f.attrs["tick"] == 7
        assert set(f) == set(fields) | {"curve"}
        shapes = {f[name].shape for name in fields}
        assert len(shapes) == 1  # one shape for every field of the lattice
        for name, shape in fields.items():
            if shape is not None:
                assert f[name].shape == shape
        assert f["curve"].shape == (7,)
        assert np.all(np.diff(f["curve"][()]) >= 0)


def test_a_state_of_a_later_version_is_refused(tmp_path):
    state = tmp_path / "s.h5"
    subprocess.run([runner_path(), "--cols", "9", "--rows", "9", "--steps", "3", "--curve", "/dev/null",
                    "--state", str(state)], check=True)
    with h5py.File(state, "r+") as f:
        f.attrs["version"] = np.int32(2)
    refused = subprocess.run([runner_path(), "--resume", str(state)], capture_output=True, text=True)
    assert refused.returncode == 2
    assert refused.stderr.count("\n") == 1
    assert "version 2, written by a later frostbloom" in refused.stderr


def test_a_state_holds_no_time_of_writing(tmp_path):
    # The same state written in another second is the same file, so that a resumed run can
    # equal, byte for byte, the run that never stopped.
    command = [runner_path(), "--model", "gg3d", "--radius", "6", "--height", "3", "--steps", "5",
               "--curve", "/dev/null", "--state"]
    subprocess.run(command + [str(tmp_path / "first.h5")], check=True)
    time.sleep(1.1)
    subprocess.run(command + [str(tmp_path / "second.h5")], check=True)
    assert (tmp_path / "first.h5").read_bytes() == (tmp_path / "second.h5").read_bytes()


# The fields go to the file a few rows at a time: a field of several pieces with a short last one,
# rows wider than a piece, and layers.
@pytest.mark.parametrize("arguments", [
    {"cols": 301, "rows": 301},
    {"cols": 70001, "rows": 4},
    {"model": "gravner-griffeath-3d", "radius": 40, "height": 6},
], ids=["pieces", "wide-rows", "layers"])
def test_a_saved_state_holds_the_lattices_fields_and_reads_back_to_them(tmp_path, arguments):
    lat = frostbloom.Lattice(**arguments)
    lat.step(steps=6)
    lat.save(tmp_path / "s.h5")
    fields = {name: value for name, value in lat.state().items() if isinstance(value, np.ndarray)}
    with h5py.File(tmp_path / "s.h5", "r") as f:
        assert set(f) == set(fields)
        for name, value in fields.items():
            np.testing.assert_array_equal(f[name][()].astype(value.dtype), value, err_msg=name)
    back = frostbloom.Lattice.from_file(tmp_path / "s.h5").state()
    for name, value in fields.items():
        np.testing.assert_array_equal(back[name], value, err_msg=name)
