"""Reiter's model and the choice of precision: the module grows what frostbloom-run grows."""

import os
import re
from decimal import Decimal

import numpy as np
import pytest

import frostbloom
from conftest import field_text, run_runner
from test_picture_and_views import runner_png

# alpha, beta, gamma, precision, steps (None: the runner's default, up to the rim)
REITER = [
    ("1", "0.4", "0.001", "double", None),  # the fern's parameters, to the rim
    ("0.5", "0.35", "0.01", "double", None),
    ("2", "0.3", "0.0001", "extended", None),  # the cell's own weight is 0
    ("1", "0.4", "0.001", "extended", 40),  # cut before the rim
    ("1", "0", "1", "double", None),  # nothing diffuses: a ring a tick
    ("1", "0.4", "4e307", "double", 8),  # the largest supply taken: the seed overflows, tick 5
]


@pytest.mark.parametrize("alpha,beta,gamma,precision,steps", REITER)
def test_reiter_matches_runner(tmp_path, alpha, beta, gamma, precision, steps):
    limit = [] if steps is None else ["--steps", str(steps)]
    expected = run_runner(tmp_path, "--model", "reiter", "--radius", "12", "--alpha", alpha,
                          "--beta", beta, "--gamma", gamma, "--precision", precision, *limit)
    lattice = frostbloom.Lattice(model="reiter", radius=12, alpha=alpha, beta=beta, gamma=gamma,
                                 precision=precision)
    n = 10000 if steps is None else steps
    if expected.status != 0:
        with pytest.raises(FloatingPointError) as raised:
            lattice.step(n=n)
        assert str(raised.value) == expected.error
        np.testing.assert_array_equal(raised.value.developed, expected.curve)
        return
    curve = lattice.step(n=n)
    np.testing.assert_array_equal(curve, expected.curve)
    assert field_text(lattice.values) == expected.field_text
    assert lattice.ended == (len(curve) < n)
    assert lattice.developed == curve[-1] == np.count_nonzero(lattice.ice)  # beta < 1
    np.testing.assert_array_equal(frostbloom.run(model="reiter", radius=12, alpha=alpha,
                                                 beta=beta, gamma=gamma, precision=precision,
                                                 steps=n), expected.curve)


# lattice, cols, rows, beta, alpha, steps
FROSTBLOOM_DOUBLE = [
    ("square", 31, 23, "0.4", "0.0015", 60),
    ("square", 1, 1, "0.3", "0.002", 5),
    ("hex", 23, 20, "0.3", "0.002", 50),
    ("square", 6, 5, "1e-310", "1e-315", 4),  # subnormal in binary64
]


@pytest.mark.parametrize("lattice,cols,rows,beta,alpha,steps", FROSTBLOOM_DOUBLE)
def test_frostbloom_in_double_matches_runner(tmp_path, lattice, cols, rows, beta, alpha, steps):
    expected = run_runner(tmp_path, "--precision", "double", "--lattice", lattice, "--cols",
                          str(cols), "--rows", str(rows), "--beta", beta, "--alpha", alpha,
                          "--steps", str(steps))
    assert expected.status == 0, expected.error
    grown = frostbloom.Lattice(cols=cols, rows=rows, beta=beta, lattice=lattice,
                               precision="double")
    np.testing.assert_array_equal(grown.step(alpha=alpha, n=steps), expected.curve)
    assert grown.vapour.dtype == np.float64
    assert field_text(grown.vapour) == expected.field_text


@pytest.mark.parametrize("precision", ["double", "extended"])
def test_reiter_without_diffusion_ends_after_85_rings(precision):
    lattice = frostbloom.Lattice(model="reiter", beta=0, gamma=1, precision=precision)
    curve = lattice.step(n=10000)
    rings = np.arange(1, 86)
    # Every tick freezes the next ring of the hexagon: 1 + 3 t (t + 1) cells after tick t.
    np.testing.assert_array_equal(curve, 1 + 3 * rings * (rings + 1))
    assert lattice.ended and lattice.tick == 85
    assert len(lattice.step(n=5)) == 0 and lattice.tick == 85  # no tick after the end


@pytest.mark.parametrize("steps", [0, 30, 10000])
def test_reiter_picture_matches_runner_png(tmp_path, steps):
    expected = runner_png(tmp_path, "--model", "reiter", "--radius", "12", "--beta", "0.35",
                          "--gamma", "0.01", "--steps", str(steps))
    lattice = frostbloom.Lattice(model="reiter", radius=12, beta="0.35", gamma="0.01")
    lattice.step(n=steps)
    np.testing.assert_array_equal(lattice.picture(), expected)
    _, picture = frostbloom.run(model="reiter", radius=12, beta="0.35", gamma="0.01",
                                steps=steps, picture=True)
    np.testing.assert_array_equal(picture, expected)


def test_reiter_sweep_equals_single_runs_padded_after_the_rim():
    betas, gammas = ["0.35", np.float64(0.4)], ["0.001", "0.01", "1"]
    curves, pictures = frostbloom.sweep(betas, gammas=gammas, model="reiter", radius=8,
                                        alpha="1", steps=90, picture=True, jobs=2)
    assert curves.shape == (2, 3, 90)
    ended = 0
    for i, beta in enumerate(betas):
        for j, gamma in enumerate(gammas):
            single = frostbloom.Lattice(model="reiter", radius=8, beta=beta, gamma=gamma)
            curve = single.step(n=90)
            np.testing.assert_array_equal(curves[i, j, :len(curve)], curve)
            assert np.all(curves[i, j, len(curve):] == -1)
            np.testing.assert_array_equal(pictures[i, j], single.picture())
            ended += single.ended
    assert 0 < ended < 6  # some runs reach the rim within 90 ticks, some do not


def test_reiter_sweep_names_its_failing_run():
    with pytest.raises(FloatingPointError) as raised:
        frostbloom.sweep(["0.4"], gammas=["0.001", "4e307"], model="reiter", radius=12, steps=8)
    assert str(raised.value) == ("beta=0.4 gamma=4e307: tick 5, row 13, column 12: Floating point "
                                 "overflow")


def double_rounding_text():
    """A decimal whose nearest double differs from the double nearest its nearest extended:
    just above the midpoint of 1 and the next double, by less than half an extended step."""
    return str(Decimal(1) + Decimal(2) ** -53 + Decimal(2) ** -80)


@pytest.mark.parametrize("model", ["frostbloom", "reiter"])
def test_double_reads_texts_straight_and_rounds_numbers(model):
    text = double_rounding_text()
    straight, twice = float(text), np.float64(np.longdouble(text))
    assert straight != twice
    beta = frostbloom.Lattice(model=model, precision="double", beta=text).beta
    assert beta.dtype == np.float64 and beta == straight
    assert frostbloom.Lattice(model=model, precision="double", beta=np.longdouble(text)).beta == twice
    assert frostbloom.Lattice(model=model, precision="double", beta=0.3).beta == 0.3
    assert frostbloom.Lattice(model=model, precision="extended", beta=text).beta == np.longdouble(text)


def test_defaults_come_from_the_model():
    lattice = frostbloom.Lattice(model="reiter")
    assert (lattice.model, lattice.precision, lattice.lattice) == ("reiter", "double", "hex")
    assert lattice.parameters == {"alpha": 1.0, "beta": 0.4, "gamma": 0.001, "radius": 100}
    assert lattice.parameters["gamma"].dtype == np.float64
    plain = frostbloom.Lattice()
    assert (plain.model, plain.precision, plain.cols, plain.rows) == ("frostbloom", "extended",
                                                                        101, 101)
    assert plain.parameters == {"beta": np.longdouble("0.3")}
    assert plain.beta.dtype == np.longdouble
    assert not plain.ended


def test_reiter_values_are_snapshots_of_the_last_tick():
    lattice = frostbloom.Lattice(model="reiter", radius=6, precision="extended")
    values, ice = lattice.values, lattice.ice
    assert values.dtype == np.longdouble and ice.dtype == np.bool_
    assert values.shape == ice.shape == (lattice.rows, lattice.cols)
    lattice.step(n=3)
    assert np.count_nonzero(ice) == 1  # still the reset's
    assert not np.array_equal(values, lattice.values)
    assert np.count_nonzero(lattice.ice) == lattice.developed
    for model, missing in [("reiter", "vapour"), ("reiter", "frozen"), ("frostbloom", "values"),
                           ("frostbloom", "ice")]:
        assert not hasattr(frostbloom.Lattice(model=model, radius=None, cols=None), missing)


REITER_ONLY = {"model": "reiter", "radius": 5}


@pytest.mark.parametrize("call,arguments,error,message", [
    ("Lattice", {"model": "gravner"}, ValueError,
     "^model: 'gravner' is none of frostbloom, reiter, gravner-griffeath \\(gg\\) and "
     "gravner-griffeath-3d \\(gg3d\\)$"),
    ("Lattice", {"model": None}, TypeError, "^model: expected a str, one of 'frostbloom', "
     "'reiter', 'gravner-griffeath' \\(gg\\) and 'gravner-griffeath-3d' \\(gg3d\\), not NoneType$"),
    ("run", {"model": 3}, TypeError, "^model: expected a str, one of .*, not int$"),
    ("Lattice", {"gamma": "0.1"}, ValueError, "^gamma: the model frostbloom has no parameter gamma$"),
    ("Lattice", {"radius": 12}, ValueError, "^radius: the model frostbloom has no parameter radius$"),
    ("Lattice", {"alpha": "0.002"}, ValueError,
     r"^alpha: the model frostbloom takes its supply alpha in step\(\)"),
    ("Lattice", {**REITER_ONLY, "cols": 11}, ValueError, "^cols: not with the model reiter"),
    ("Lattice", {**REITER_ONLY, "rows": 12}, ValueError, "^rows: not with the model reiter"),
    ("Lattice", {**REITER_ONLY, "lattice": "hex"}, ValueError,
     "^lattice: not with the model reiter"),
    ("Lattice", {**REITER_ONLY, "radius": 2}, ValueError, "^radius must be from 3 to 20000, not 2$"),
    ("Lattice", {**REITER_ONLY, "radius": "12"}, TypeError, "^radius: expected an int, not str$"),
    ("Lattice", {**REITER_ONLY, "alpha": "2.5"}, ValueError,
     "^alpha must be a finite number from 0 to 2, not 2.5$"),
    ("Lattice", {**REITER_ONLY, "gamma": "-1"}, ValueError, "^gamma must be a finite number"),
    ("Lattice", {"precision": "single"}, ValueError,
     "^precision: 'single' is neither extended nor double$"),
    ("Lattice", {"precision": "double", "beta": "1e400"}, ValueError,
     "^beta: '1e400' is not a valid floating point value$"),
    ("Lattice", {"precision": "double", "beta": np.longdouble("1e400")}, ValueError,
     "^beta: 1e\\+400 is beyond the range of double$"),
    ("step", {"alpha": "1"}, ValueError,
     r"^alpha: the model reiter takes alpha, its diffusion weight, in Lattice\(\)"),
    ("run", {**REITER_ONLY, "cols": 11}, ValueError, "^cols: not with the model reiter"),
    ("run", {"model": "reiter", "radius": 5, "precision": "half"}, ValueError, "^precision: "),
    ("sweep", {**REITER_ONLY, "betas": ["0.4"], "alphas": ["1"]}, ValueError,
     "^alphas: the model reiter sweeps betas by gammas"),
    ("sweep", {"betas": ["0.4"], "alphas": ["0.002"], "gammas": ["1"]}, ValueError,
     "^gammas: the model frostbloom has no parameter gamma$"),
    ("sweep", {"betas": ["0.4"], "alphas": ["0.002"], "alpha": "1"}, ValueError,
     "^alpha: the model frostbloom sweeps its supply"),
    ("sweep", {**REITER_ONLY, "betas": ["0.4"], "gammas": ["0.001", "-2"]}, ValueError,
     "^gamma must be a finite number of at least 0, not -2$"),
])
def test_refusals(call, arguments, error, message):
    calls = {
        "Lattice": frostbloom.Lattice,
        "step": lambda **given: frostbloom.Lattice(**REITER_ONLY).step(**given),
        "run": frostbloom.run,
        "sweep": frostbloom.sweep,
    }
    with pytest.raises(error, match=message):
        calls[call](**arguments)


def readme_parameter_table():
    """The models' parameters as the README's table lists them: (model, name, meaning, default)."""
    with open(os.environ["FROSTBLOOM_README"], encoding="utf-8") as readme:
        text = readme.read()
    rows, model = [], None
    for found in re.finditer(r"^\| (`(\w+)`[^|]*)?\| `--(\w+)` \| ([^|]+) \| (\S+) \|$", text,
                             re.MULTILINE):
        model = found.group(2) or model
        rows.append((model, found.group(3), found.group(4).strip(), found.group(5)))
    return rows


def test_help_lists_every_parameter_of_each_model():
    table = readme_parameter_table()
    assert {row[0] for row in table} == {"frostbloom", "reiter"}
    doc = frostbloom.Lattice.__doc__
    for model, name, meaning, default in table:
        section = doc[doc.index(f"{model}: "):]
        assert re.search(rf"^ +{name} +{re.escape(meaning)} \(default {re.escape(default)}\b",
                         section, re.MULTILINE), (model, name)


# The models a Lattice takes: every model of the registry.
EVERY = frostbloom.models()
MODELS = [about["name"] for about in EVERY]


def test_models_lists_each_model_once_the_default_first():
    assert MODELS[0] == frostbloom.Lattice().model
    assert len(set(MODELS)) == len(MODELS) and {"reiter", "gravner-griffeath"} <= set(MODELS)


@pytest.mark.parametrize("about", EVERY, ids=MODELS)
def test_models_describes_what_a_lattice_of_it_holds(about):
    lat = frostbloom.Lattice(model=about["name"], precision="double",
                             **({"radius": 6} if about["sized_by"] == "radius" else {}))
    kept = [p for p in about["parameters"] if not p["live"]]
    assert list(lat.parameters) == [p["name"] for p in kept]
    for parameter in kept:
        if parameter["name"] != "radius":
            assert lat.parameters[parameter["name"]] == np.float64(parameter["default"])
    assert frostbloom.Lattice(model=about["name"], **(
        {"radius": 6} if about["sized_by"] == "radius" else {})).precision == about["precision"]
    assert set(lat.state()) >= set(about["fields"])
    for alias in about["aliases"]:
        assert frostbloom.Lattice(model=alias, radius=6).model == about["name"]


@pytest.mark.parametrize("about", EVERY, ids=MODELS)
def test_sweep_lays_out_the_axes_models_names(about):
    row, column = about["sweep_axes"]
    defaults = {p["name"]: p["default"] for p in about["parameters"]}
    size = {"radius": 5} if about["sized_by"] == "radius" else {"cols": 5, "rows": 5}
    curves = frostbloom.sweep(**{row + "s": [defaults[row]], column + "s": [defaults[column]]},
                              model=about["name"], steps=2, **size)
    assert list(curves.axes) == [row, column]


@pytest.mark.parametrize("model,preset", [(about["name"], preset)
                                          for about in EVERY for preset in about["presets"]])
def test_presets_give_the_values_a_lattice_takes(model, preset):
    (described,) = [p for p in frostbloom.presets(model) if p["name"] == preset]
    assert described["title"] and described["sentence"]
    lat = frostbloom.Lattice(model=model, preset=preset, precision="double")
    for name, text in described["values"].items():
        assert lat.parameters[name] == (int(text) if name in ("radius", "seed")
                                        else np.float64(text)), name


def test_presets_of_an_unknown_model_names_the_models():
    with pytest.raises(ValueError, match="frostbloom"):
        frostbloom.presets("snowflake")
