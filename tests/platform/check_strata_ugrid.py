"""Reads a two-dimensional rvxu file written by test_strata with xarray and
compares mesh, item values and times with the expected values in a JSON file.

Usage: check_strata_ugrid.py FILE EXPECTED_JSON; exits non-zero on a mismatch.
"""
import json
import sys

import numpy as np
import xarray as xr


def main(path, expected_path):
    with open(expected_path, encoding="utf-8") as f:
        exp = json.load(f)
    raw = xr.open_dataset(path, mask_and_scale=False)
    meshes = [v for v in raw.variables if raw[v].attrs.get("cf_role") == "mesh_topology"]
    assert len(meshes) == 1, meshes
    mesh = raw[meshes[0]]
    x_name, y_name = mesh.attrs["node_coordinates"].split()
    assert raw[x_name].dtype == np.float64, raw[x_name].dtype
    np.testing.assert_array_equal(raw[x_name].values, exp["x"])
    np.testing.assert_array_equal(raw[y_name].values, exp["y"])

    conn = raw[mesh.attrs["face_node_connectivity"]]
    assert conn.attrs["start_index"] == 0
    assert conn.attrs["_FillValue"] == -1
    faces = np.array(exp["faces"]).reshape(conn.shape)
    np.testing.assert_array_equal(conn.values, faces)

    decoded = xr.open_dataset(path)
    items = [v for v in decoded.data_vars if decoded[v].attrs.get("long_name") == exp["name"]]
    assert len(items) == 1, items
    item = decoded[items[0]]
    assert item.attrs["mesh"] == meshes[0]
    assert item.attrs["location"] == exp["location"]
    location_dim = mesh.attrs["face_dimension"] if exp["location"] == "face" else raw[x_name].dims[0]
    assert item.dims == ("time", location_dim), item.dims
    expected = np.array(exp["values"], dtype=np.float32)
    missing = expected == np.float32(exp["delete"])
    assert np.isnan(item.values[missing]).all(), "delete values are not masked"
    np.testing.assert_array_equal(item.values[~missing], expected[~missing])
    np.testing.assert_array_equal(decoded["time"].values, np.array(exp["times"], dtype="datetime64[ns]"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
