"""The xarray backend: UGRID-shaped datasets of .mesh, .rvxu and grid files,
compared with the library's values and, for .rvxu, with xarray's netCDF
engine; lazy indexing and Dask chunks."""
import pickle
import subprocess
import sys

import numpy as np
import pytest
import xarray as xr
from xarray.core import indexing

import tidewell
from tidewell.xarray_backend import TidewellBackendArray, TidewellBackendEntrypoint


@pytest.mark.parametrize("name", ["elements.rvxu", "nodes.rvxu", "layered.rvxu", "grid.rvx2", "series.rvx0",
                                  "quads.mesh"])
def test_datasets_hold_the_library_values(gate_dir, name):
    path = gate_dir / name
    with xr.open_dataset(path, engine="tidewell") as ds, tidewell.open(path) as f:
        assert ds.sizes["time"] == f.time.count
        np.testing.assert_array_equal(ds["time"].values, f.times)
        for item in f.items:
            var = next(v for v in ds.data_vars.values() if v.attrs.get("long_name") == item.name)
            assert var.dtype == np.float32 and var.attrs["units"] == item.unit_symbol
            assert var.encoding["_FillValue"] == np.float32(item.undefined)
            np.testing.assert_array_equal(var.values, np.stack([f.read(item, t) for t in range(f.time.count)]))
        if isinstance(f.geometry, tidewell.MeshDef):
            mesh = ds[next(v for v in ds.variables if ds[v].attrs.get("cf_role") == "mesh_topology")]
            x_name, y_name = mesh.attrs["node_coordinates"].split()
            np.testing.assert_array_equal(ds[x_name].values, f.node_coordinates[:, 0])
            np.testing.assert_array_equal(ds[y_name].values, f.node_coordinates[:, 1])
            conn = [a for a in mesh.attrs if a.endswith("_node_connectivity")]
            np.testing.assert_array_equal(ds[mesh.attrs[conn[0]]].values, f.connectivity)


def test_rvxu_agrees_with_the_netcdf_engine(gate_dir):
    path = gate_dir / "elements.rvxu"
    with xr.open_dataset(path, engine="tidewell") as ours, xr.open_dataset(path, engine="netcdf4") as theirs:
        for name in ("Water_level", "Current_speed"):
            assert ours[name].dims[1] == "mesh2d_nFaces"
            np.testing.assert_array_equal(ours[name].values, theirs[name].values)
            assert ours[name].attrs["units"] == theirs[name].attrs["units"]
        np.testing.assert_array_equal(ours["time"].values, theirs["time"].values)
        np.testing.assert_array_equal(ours["mesh2d_node_x"].values, theirs["x_coordinate"].values)
        np.testing.assert_array_equal(ours["mesh2d_face_nodes"].values, theirs["mesh2d_face_nodes"].values)


def test_grid_coordinates_agree_with_the_netcdf_engine(gate_dir):
    path = gate_dir / "grid.rvx2"
    with xr.open_dataset(path, engine="tidewell") as ours, xr.open_dataset(path) as theirs:
        assert ours["Wave_height"].dims == ("time", "y", "x")
        for axis in ("x", "y"):
            np.testing.assert_array_equal(ours[axis].values, theirs[axis].values)
        np.testing.assert_array_equal(ours["Wave_height"].values, theirs["Wave_height"].values)


def test_lazy_indexing_reads_what_a_full_read_holds(gate_dir):
    path = gate_dir / "grid.rvx2"
    with xr.open_dataset(path, engine="tidewell") as ds:
        var = ds["Wave_height"]
        assert not var.variable._in_memory
        full = var.values
        for key in [(1,), (slice(None), 1), (-1, slice(1, None), 2), (slice(None, None, -1),), ([1, 0], 0)]:
            np.testing.assert_array_equal(var[key].values, full[key], err_msg=str(key))
        np.testing.assert_array_equal(var.sel(x=var.x[2]).values, full[:, :, 2])


def test_chunks_by_time_give_dask_arrays_that_pickle(gate_dir):
    path = gate_dir / "elements.rvxu"
    with xr.open_dataset(path, engine="tidewell", chunks={"time": 1}) as ds:
        level = ds["Water_level"]
        assert level.chunks == ((1, 1, 1), (4,))
        np.testing.assert_allclose(level.mean("time").values, np.mean(level.values, axis=0))
    array = TidewellBackendArray(str(path), 1, (3, 4))
    copy = pickle.loads(pickle.dumps(array))
    everything = indexing.BasicIndexer((slice(None), slice(None)))
    np.testing.assert_array_equal(copy[everything], array[everything])


def test_the_engine_is_found_by_its_entry_point(gate_dir):
    assert isinstance(xr.backends.list_engines()["tidewell"], TidewellBackendEntrypoint)
    with xr.open_dataset(gate_dir / "elements.rvxu", engine="tidewell", drop_variables=["Water_level"]) as ds:
        assert "Water_level" not in ds and "Current_speed" in ds


def test_listed_times_of_ugrid_and_rvxu_files(data_dir, tmp_path, cli):
    # Another model's UGRID file with times 0, 10, 30 and 60 minutes, and the
    # .rvxu file made of it, whose bridge learns a time by reading it.
    script = data_dir.parent / "bridges" / "ugrid" / "make_ugrid_fixtures.py"
    subprocess.run([sys.executable, "-B", str(script), str(tmp_path)], check=True, capture_output=True)
    nc = tmp_path / "lonlat_one_based_classic.nc"
    subprocess.run([cli, "convert", str(nc), str(tmp_path / "listed.rvxu")], check=True)
    with xr.open_dataset(nc, engine="netcdf4") as theirs:
        expected = theirs["time"].values
    assert len(np.unique(np.diff(expected))) > 1
    for path in (nc, tmp_path / "listed.rvxu"):
        with xr.open_dataset(path, engine="tidewell") as ours:
            np.testing.assert_array_equal(ours["time"].values, expected, err_msg=str(path))
