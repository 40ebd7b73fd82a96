"""Reads a two-dimensional rvxu file written by test_strata with xarray and
compares mesh, item values and times with the expected values in a JSON file.

Usage: check_strata_ugrid.py FILE EXPECTED_JSON; exits non-zero on a mismatch.
"""
import pathlib
import sys

import numpy as np
import xarray as xr

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from xarray_checks import check_values, item_named, open_ugrid, run  # noqa: E402


def check(path, exp):
    raw, mesh_name, mesh, x_name, y_name = open_ugrid(path)
    assert raw[x_name].dtype == np.float64, raw[x_name].dtype
    np.testing.assert_array_equal(raw[x_name].values, exp["x"])
    np.testing.assert_array_equal(raw[y_name].values, exp["y"])

    conn = raw[mesh.attrs["face_node_connectivity"]]
    assert conn.attrs["start_index"] == 0
    assert conn.attrs["_FillValue"] == -1
    faces = np.array(exp["faces"]).reshape(conn.shape)
    np.testing.assert_array_equal(conn.values, faces)

    decoded = xr.open_dataset(path)
    item = item_named(decoded, exp["name"])
    assert item.attrs["mesh"] == mesh_name
    assert item.attrs["location"] == exp["location"]
    location_dim = mesh.attrs["face_dimension"] if exp["location"] == "face" else raw[x_name].dims[0]
    assert item.dims == ("time", location_dim), item.dims
    check_values(item, exp["values"], exp["delete"])
    np.testing.assert_array_equal(decoded["time"].values, np.array(exp["times"], dtype="datetime64[ns]"))


if __name__ == "__main__":
    run(check)
