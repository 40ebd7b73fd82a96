"""Reads an rvxu file written through the rvxu bridge with xarray and compares
mesh, items, units and times with the expected values in a JSON file.

Usage: check_rvxu_xarray.py FILE EXPECTED_JSON; exits non-zero on a mismatch.
"""
import pathlib
import sys

import numpy as np
import xarray as xr

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from xarray_checks import check_grid_mapping, check_values, item_named, open_ugrid, run  # noqa: E402


def check(path, exp):
    raw, mesh_name, mesh, x_name, y_name = open_ugrid(path)
    assert mesh.attrs["topology_dimension"] == 2, mesh.attrs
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
        item = item_named(decoded, name)
        assert item.attrs["mesh"] == mesh_name, item.attrs
        assert item.attrs["location"] == exp["location"], item.attrs
        assert item.attrs["units"] == exp["units"], item.attrs
        assert item.dims == ("time", location_dim), item.dims
        check_grid_mapping(decoded, item, exp["crs"])
        check_values(item, values, exp["delete"])

    np.testing.assert_array_equal(decoded["time"].values, np.array(exp["times"], dtype="datetime64[ns]"))
    assert "tw_time" not in decoded.data_vars, list(decoded.data_vars)


if __name__ == "__main__":
    run(check)
