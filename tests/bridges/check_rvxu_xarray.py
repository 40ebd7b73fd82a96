"""Reads an rvxu file written through the rvxu bridge with xarray and compares
mesh, items, units and times with the expected values in a JSON file.

Usage: check_rvxu_xarray.py FILE EXPECTED_JSON; exits non-zero on a mismatch.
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
    assert mesh.attrs["topology_dimension"] == 2, mesh.attrs
    x_name, y_name = mesh.attrs["node_coordinates"].split()
    for name, key in ((x_name, "x"), (y_name, "y")):
        assert raw[name].dtype == np.float64, (name, raw[name].dtype)
        np.testing.assert_array_equal(raw[name].values, exp[key], err_msg=name)

    conn = raw[mesh.attrs["face_node_connectivity"]]
    start = int(conn.attrs.get("start_index", 0))
    fill = int(conn.attrs["_FillValue"])
    expected_faces = np.array(exp["faces"]).reshape(-1, 4)
    faces = conn.values
    assert faces.shape[0] == expected_faces.shape[0], faces.shape
    # Corners beyond a face's own are the fill value; a narrower array is fine.
    for got, want in zip(faces, expected_faces):
        own = want[want >= 0]
        np.testing.assert_array_equal(got[: len(own)] - start, own)
        assert (got[len(own):] == fill).all(), got

    decoded = xr.open_dataset(path)
    node_dim = raw[x_name].dims[0]
    location_dim = mesh.attrs["face_dimension"] if exp["location"] == "face" else node_dim
    for name, values in exp["items"].items():
        found = [v for v in decoded.data_vars if decoded[v].attrs.get("long_name") == name]
        assert len(found) == 1, (name, found)
        item = decoded[found[0]]
        assert item.attrs["mesh"] == meshes[0], item.attrs
        assert item.attrs["location"] == exp["location"], item.attrs
        assert item.attrs["units"] == exp["units"], item.attrs
        assert item.dims == ("time", location_dim), item.dims
        expected = np.array(values, dtype=np.float32).reshape(item.shape)
        missing = expected == np.float32(exp["delete"])
        assert missing.any(), "the expected values have no delete value"
        assert np.isnan(item.values[missing]).all(), "delete values are not masked"
        assert not np.isnan(item.values[~missing]).any(), "defined values are masked"
        np.testing.assert_array_equal(item.values[~missing], expected[~missing], err_msg=name)

    np.testing.assert_array_equal(decoded["time"].values, np.array(exp["times"], dtype="datetime64[ns]"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
