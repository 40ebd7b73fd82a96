"""tidewell.File: definitions, values as numpy arrays, geometry, writing and
errors."""
import numpy as np
import pytest
import xarray as xr

import tidewell
from conftest import GATE_FILES, value


def test_definitions_and_their_repr(gate_dir):
    with tidewell.open(gate_dir / "elements.rvxu") as f:
        assert f.format == "rvxu"
        assert f.definition.title == "Gateway test"
        assert f.time == tidewell.TemporalDef("equidistant calendar", 3, np.datetime64("2026-03-01T06:30"),
                                              np.timedelta64(30, "m"))
        np.testing.assert_array_equal(f.times, np.array(["2026-03-01T06:30", "2026-03-01T07:00",
                                                         "2026-03-01T07:30"], dtype="datetime64[ms]"))
        g = f.geometry
        assert (g.projection, g.nodes, g.elements, g.layers) == ("UTM-32", 6, 4, 0)
        assert [(i.name, i.unit_symbol, i.on, i.undefined) for i in f.items] == [
            ("Water level", "m", "elements", -999.0), ("Current speed", "m/s", "elements", -999.0)]
        assert repr(f.items[0]) == ("ItemDef(1, 'Water level', type=qtyIWaterLevel (100100), "
                                    "unit=qtyUMetre [m], on='elements', undefined=-999)")
        assert "MeshDef(projection='UTM-32'" in repr(g)
        assert repr(f) == f"<tidewell.File '{gate_dir / 'elements.rvxu'}' (rvxu): 2 items, 3 timesteps>"
        assert f.item("Current speed") is f.items[1]
    with tidewell.open(gate_dir / "nodes.rvxu") as f:
        np.testing.assert_array_equal(f.times, np.array([0, 3600000], dtype="timedelta64[ms]"))
    with tidewell.open(gate_dir / "grid.rvx2") as f:
        assert f.geometry.counts == (4, 3, 0) and f.geometry.shape == (3, 4)


@pytest.mark.parametrize("name", sorted(GATE_FILES))
def test_values_nan_and_masks(gate_dir, name):
    item, (t_undef, i_undef) = GATE_FILES[name]
    with tidewell.open(gate_dir / name) as f:
        for t in range(f.time.count):
            values = f.read(item, t)
            assert values.dtype == np.float32
            expected = value(item, t, np.arange(values.size)).reshape(values.shape)
            if t == t_undef:
                expected.flat[i_undef] = np.nan
            np.testing.assert_array_equal(values, expected)
            masked = f.read(item, t, masked=True)
            assert np.ma.getmaskarray(masked).ravel().tolist() == np.isnan(expected).ravel().tolist()
            assert masked.fill_value == np.float32(-999)


def test_read_at_a_date_interpolates(gate_dir):
    with tidewell.open(gate_dir / "elements.rvxu") as f:
        np.testing.assert_allclose(f.read(1, date="2026-03-01T06:45"), value(1, 0.5, np.arange(4)))
        np.testing.assert_array_equal(f.read(1, date=np.datetime64("2026-03-01T07:30")), f.read(1, 2))
        with pytest.raises(IndexError, match="2026-03-02T00:00:00 is outside the time axis of item 1"):
            f.read(1, date="2026-03-02")


def test_geometry_matches_the_netcdf_file(gate_dir):
    path = gate_dir / "elements.rvxu"
    raw = xr.open_dataset(path)
    with tidewell.open(path) as f:
        nodes = f.node_coordinates
        np.testing.assert_array_equal(nodes[:, 0], raw.x_coordinate.values)
        np.testing.assert_array_equal(nodes[:, 1], raw.y_coordinate.values)
        np.testing.assert_array_equal(f.connectivity, raw.mesh2d_face_nodes.values.astype(np.int32))
        np.testing.assert_allclose(f.element_centres[:, :2], nodes[f.connectivity, :2].mean(axis=1))
    raw.close()
    with tidewell.open(gate_dir / "quads.mesh") as f:
        assert f.connectivity.tolist() == [[0, 1, 4, 3], [1, 2, 5, 4]]
        with tidewell.open(gate_dir / "grid.rvx2") as g, \
                pytest.raises(tidewell.TidewellError, match="grid.rvx2: holds a regular grid, not a mesh"):
            g.node_coordinates


@pytest.mark.parametrize("name, item", [("elements.rvxu", 2), ("nodes.rvxu", 1), ("grid.rvx2", 1),
                                        ("quads.mesh", 1)])
def test_write_save_and_read_back(gate, name, item):
    path = gate / name
    with tidewell.open(path) as f:
        new = f.read(item, 0) * 2 + 1
        # A .mesh file holds no undefined values.
        extend = f.format != "mesh"
        if extend:
            new.flat[1] = np.nan
        f.write(item, 0, new)
        f.save()
        if extend:
            masked = np.ma.masked_array(new, mask=False)
            masked[..., 0] = np.ma.masked
            f.write(item, f.time.count, masked)
            f.save()
    with tidewell.open(path) as f:
        np.testing.assert_array_equal(f.read(item, 0), new)
        if extend:
            last = f.read(item, f.time.count - 1)
            assert np.isnan(last[..., 0]).all() and np.isnan(last.flat[1])


def test_save_as_leaves_the_original(gate, tmp_path):
    with tidewell.open(gate / "elements.rvxu") as f:
        f.write(1, 0, np.zeros(4))
        f.save(tmp_path / "copy.rvxu")
    with tidewell.open(gate / "elements.rvxu") as f:
        assert f.read(1, 0)[0] == value(1, 0, 0)
    with tidewell.open(tmp_path / "copy.rvxu") as f:
        assert (f.read(1, 0) == 0).all()


def test_library_errors_become_exceptions(gate, data_dir, tmp_path):
    with pytest.raises(tidewell.TidewellError, match=r"nothing\.rvxu: cannot open"):
        tidewell.open(tmp_path / "nothing.rvxu")
    # The .mesh parser's own message, naming the line.
    with pytest.raises(tidewell.TidewellError, match=r"truncated\.mesh: line \d+: "):
        tidewell.open(data_dir / "mesh" / "truncated.mesh")
    renamed = tmp_path / "grid.rvxu"
    renamed.write_bytes((gate / "grid.rvx2").read_bytes())
    with pytest.raises(tidewell.TidewellError, match=r"grid\.rvxu: "):
        tidewell.open(renamed)
    f = tidewell.open(gate / "elements.rvxu")
    with pytest.raises(IndexError, match=r"elements\.rvxu: no item 3 \(the file has 2 items\)"):
        f.read(3)
    with pytest.raises(IndexError, match=r"no timestep 3 \(item 1 has 3 timesteps\)"):
        f.read(1, 3)
    with pytest.raises(IndexError, match="timestep 5 cannot be written"):
        f.write(1, 5, np.zeros(4))
    with pytest.raises(ValueError, match="item 1 takes 4 values, not 3"):
        f.write(1, 0, np.zeros(3))
    with pytest.raises(KeyError, match="no item named 'Salinity'"):
        f.read("Salinity")
    f.close()
    with pytest.raises(tidewell.TidewellError, match="the file is closed"):
        f.read(1)
    before = sorted(p.name for p in tmp_path.iterdir())
    with tidewell.open(gate / "nodes.rvxu") as g, pytest.raises(tidewell.TidewellError) as failed:
        g.save(tmp_path / "no" / "x.rvxu")
    assert str(failed.value).startswith(str(tmp_path / "no" / "x.rvxu") + ": "), failed.value
    assert sorted(p.name for p in tmp_path.iterdir()) == before


def test_reads_from_several_threads_agree_with_serial_reads(gate_dir):
    from concurrent.futures import ThreadPoolExecutor
    files = [tidewell.open(gate_dir / name) for name in ("elements.rvxu", "nodes.rvxu", "grid.rvx2")]
    jobs = [(f, item, t) for f in files for item in range(1, len(f.items) + 1) for t in range(f.time.count)] * 30
    serial = [f.read(item, t) for f, item, t in jobs]
    with ThreadPoolExecutor(4) as pool:
        threaded = list(pool.map(lambda job: job[0].read(*job[1:]), jobs))
        stats = list(pool.map(lambda k: files[k % 3].stats(1), range(6)))
    for a, b in zip(serial, threaded):
        np.testing.assert_array_equal(a, b)
    for k, result in enumerate(stats):
        np.testing.assert_array_equal(result["mean"], stats[k % 3]["mean"])
    for f in files:
        f.close()
