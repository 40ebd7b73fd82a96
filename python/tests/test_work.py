"""Statistics, probes and calc from Python, against numpy and the tidewell
command."""
import subprocess

import numpy as np
import pytest

import tidewell
from conftest import value


def test_stats_match_numpy_over_the_defined_values(gate_dir):
    with tidewell.open(gate_dir / "elements.rvxu") as f:
        stack = np.stack([f.read(2, t) for t in range(3)]).astype(np.float64)
        calls = []
        result = f.stats("Current speed", progress=lambda done, count: calls.append((done, count)))
    assert sorted(result) == ["max", "mean", "min", "std"]
    np.testing.assert_array_equal(result["min"], np.nanmin(stack, axis=0).astype(np.float32))
    np.testing.assert_array_equal(result["max"], np.nanmax(stack, axis=0).astype(np.float32))
    np.testing.assert_allclose(result["mean"], np.nanmean(stack, axis=0), rtol=1e-6)
    np.testing.assert_allclose(result["std"], np.nanstd(stack, axis=0), rtol=1e-5)
    assert calls[-1] == (3, 3)
    grid = tidewell.stats(gate_dir / "grid.rvx2", 1, which="mean")
    assert list(grid) == ["mean"] and grid["mean"].shape == (3, 4)
    # Cell 5 is undefined at timestep 1: the mean of timestep 0 alone.
    assert grid["mean"].flat[5] == value(1, 0, 5)


def test_an_exception_in_the_progress_callback_stops_the_work(gate_dir):
    def stop(done, count):
        raise KeyboardInterrupt

    with tidewell.open(gate_dir / "elements.rvxu") as f:
        with pytest.raises(KeyboardInterrupt):
            f.stats(1, progress=stop)
        assert f.stats(1, which=["min"])["min"][0] == value(1, 0, 0)
        with pytest.raises(ValueError, match="statistic 'median' is not one of"):
            f.stats(1, which="median")


def test_probe_matches_the_command(gate_dir, tmp_path, cli):
    path = gate_dir / "elements.rvxu"
    points = np.array([[500005.0, 6000001.0], [500016.0, 6000004.0], [0.0, 0.0]])
    (tmp_path / "points.csv").write_text("".join(f"{x},{y}\n" for x, y in points))
    out = subprocess.run([cli, "probe", str(path), "--item", "2", "--points", str(tmp_path / "points.csv"),
                          "--all"], check=True, capture_output=True, text=True).stdout
    rows = [line.split(",") for line in out.splitlines()[1:]]
    expected = np.array([float(r[-1]) if r[-1] else np.nan for r in rows]).reshape(3, 3)
    np.testing.assert_array_equal(tidewell.probe(path, 2, points, timesteps="all"), expected)
    assert np.isnan(expected[:, 2]).all() and not np.isnan(expected[:, :2]).any()
    with tidewell.open(path) as f:
        lonlat = f.probe(2, [[9.0, 54.1]], crs="EPSG:4326")
        assert lonlat.shape == (1, 1)
        with pytest.raises(tidewell.TidewellError, match="crs: 'nowhere' is not a CRS that PROJ knows"):
            f.probe(2, points, crs="nowhere")
        with pytest.raises(ValueError, match="n x 2"):
            f.probe(2, np.zeros((2, 4)))


def test_calc_writes_the_new_item(gate_dir, tmp_path):
    out = tmp_path / "sum.rvxu"
    steps = []
    tidewell.calc(gate_dir / "elements.rvxu", out, "total = void(Water_level) + void(s)", variables={"s": 2},
                  append=True, progress=lambda done, count: steps.append(done))
    assert steps == [1, 2, 3]
    with tidewell.open(out) as f:
        assert [i.name for i in f.items] == ["Water level", "Current speed", "total"]
        for t in range(3):
            # An undefined value drops out of a sum.
            expected = np.nansum([f.read(1, t), f.read(2, t)], axis=0)
            np.testing.assert_array_equal(f.read(3, t), expected)
    undefined = r"^expression 'x = nothing_here \+ 1': Variable not defined - nothing_here$"
    with pytest.raises(tidewell.TidewellError, match=undefined):
        tidewell.calc(gate_dir / "elements.rvxu", tmp_path / "bad.rvxu", "x = nothing_here + 1")
    with pytest.raises(tidewell.TidewellError, match="^unit 'furlongs': no such unit$"):
        tidewell.calc(gate_dir / "elements.rvxu", tmp_path / "bad.rvxu", "x = Water_level", unit="furlongs")
    assert not (tmp_path / "bad.rvxu").exists()


@pytest.mark.parametrize("name, item, timestep, options, args", [
    ("elements.rvxu", 2, 1, dict(shading="flat", range=(200, 220)), ["--shading", "flat", "--range", "200:220"]),
    ("grid.rvx2", 1, 1, dict(mesh=True, border=True, isolines=True, palette="viridis", size=(400, 300)),
     ["--mesh", "--border", "--isolines", "--palette", "viridis", "--size", "400x300"]),
])
def test_render_draws_what_the_command_draws(gate_dir, tmp_path, cli, name, item, timestep, options, args):
    path = gate_dir / name
    options.setdefault("size", (800, 600))
    png = tidewell.render(path, item, timestep, **options)
    assert png.startswith(b"\x89PNG\r\n\x1a\n")
    if "--size" not in args:
        args += ["--size", "800x600"]
    subprocess.run([cli, "render", str(path), "-o", str(tmp_path / "cli.png"), "--item", str(item),
                    "--timestep", str(timestep)] + args, check=True)
    assert png == (tmp_path / "cli.png").read_bytes()


def test_render_refuses_what_it_cannot_draw(gate_dir):
    with tidewell.open(gate_dir / "layered.rvxu") as f:
        with pytest.raises(tidewell.TidewellError, match=r"layered\.rvxu: no layer 2 \(item 2 has 2 layers\)"):
            f.render(2, layer=2)
        with pytest.raises(ValueError, match="palette 'plaid'"):
            f.render(2, palette="plaid")
        with pytest.raises(IndexError, match="no timestep 9"):
            f.render(2, 9)
