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
    for name, key, standard, units in ((x_name, "x", exp["xy"][0], exp["xy"][2]),
                                       (y_name, "y", exp["xy"][1], exp["xy"][3])):
        assert raw[name].dtype == np.float64, (name, raw[name].dtype)
        np.testing.assert_array_equal(raw[name].values, exp[key], err_msg=name)
        assert raw[name].attrs["standard_name"] == standard, raw[name].attrs
        assert raw[name].attrs["units"] == units, raw[name].attrs

    conn = raw[mesh.attrs["face_node_connectivity"]]
    start = int(conn.attrs.get("start_index", 0))
    fill = int(conn.attrs["_FillValue"])
    expected_faces = np.array(exp["faces"]).reshape(-1, 4)
    faces = conn.values
    assert faces.shape[0] == expected_faces.shape[0], faces.shape
    # Corners beyond a face's own are the fill value; a narrower array is fine.
    # Every face runs anticlockwise: the given corners, or the given corners
    # reversed where they ran clockwise.
    x, y = raw[x_name].values, raw[y_name].values
    for got, want in zip(faces, expected_faces):
        own = want[want >= 0]
        corners = got[: len(own)] - start
        assert (corners == own).all() or (corners == own[::-1]).all(), (corners, own)
        assert (got[len(own):] == fill).all(), got
        cx, cy = x[corners] - x[corners[0]], y[corners] - y[corners[0]]
        area = np.sum(cx * np.roll(cy, -1) - np.roll(cx, -1) * cy)
        assert area > 0, ("clockwise face", corners)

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
        crs = decoded[item.attrs["grid_mapping"]]
        assert crs.attrs["grid_mapping_name"] == exp["crs"][0], crs.attrs
        assert crs.attrs["epsg_code"] == exp["crs"][1], crs.attrs
        assert "crs_wkt" in crs.attrs, crs.attrs
        expected = np.array(values, dtype=np.float32).reshape(item.shape)
        missing = expected == np.float32(exp["delete"])
        assert missing.any(), "the expected values have no delete value"
        assert np.isnan(item.values[missing]).all(), "delete values are not masked"
        assert not np.isnan(item.values[~missing]).any(), "defined values are masked"
        np.testing.assert_array_equal(item.values[~missing], expected[~missing], err_msg=name)

    np.testing.assert_array_equal(decoded["time"].values, np.array(exp["times"], dtype="datetime64[ns]"))
    assert "tw_time" not in decoded.data_vars, list(decoded.data_vars)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
