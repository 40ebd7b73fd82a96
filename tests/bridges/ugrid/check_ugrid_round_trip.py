"""Compares a UGRID file of another model with the .rvxu file that
`tidewell convert` made of it, both read with xarray: node coordinates,
face-node connectivity, times, and the values of every face variable (and
of every node variable when the .rvxu file holds values on nodes) in single
precision, a value beyond its range undefined.

Usage: check_ugrid_round_trip.py FOREIGN RVXU; exits non-zero on a mismatch.
"""
import pathlib
import sys

import numpy as np
import xarray as xr

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from xarray_checks import item_named, open_ugrid  # noqa: E402


def corners(ds, mesh):
    """Face-node connectivity as 0-based faces by corners, -1 where none."""
    conn = ds[mesh.attrs["face_node_connectivity"]]
    face_dim = mesh.attrs.get("face_dimension", conn.dims[0])
    table = conn.transpose(face_dim, ...).values.astype(np.int64)
    fill = conn.attrs.get("_FillValue", None)
    missing = table < 0 if fill is None else table == int(fill)
    table = table - int(conn.attrs.get("start_index", 0))
    table[missing] = -1
    return table


def faces(table):
    return [tuple(row[row >= 0]) for row in table]


def main(foreign_path, rvxu_path):
    raw_a, _, mesh_a, xa, ya = open_ugrid(foreign_path)
    raw_b, _, mesh_b, xb, yb = open_ugrid(rvxu_path)
    np.testing.assert_array_equal(raw_a[xa].values, raw_b[xb].values, err_msg="node x")
    np.testing.assert_array_equal(raw_a[ya].values, raw_b[yb].values, err_msg="node y")
    assert faces(corners(raw_a, mesh_a)) == faces(corners(raw_b, mesh_b)), "connectivity"

    a = xr.open_dataset(foreign_path)
    b = xr.open_dataset(rvxu_path)
    on_nodes = b.attrs.get("tw_data_type") == 2002
    compared = 0
    for name, var in a.data_vars.items():
        location = var.attrs.get("location")
        if location not in ("face", "node") or var.ndim > 2 or (location == "node" and not on_nodes):
            continue
        if "time" in a.coords and "time" not in var.dims:
            continue
        item = item_named(b, var.attrs.get("long_name", var.attrs.get("standard_name", name)))
        with np.errstate(over="ignore"):  # a value a float cannot hold is undefined
            want = var.values.astype(np.float32).reshape(item.shape)
        want[~np.isfinite(want)] = np.nan
        got = item.values
        assert (np.isnan(want) == np.isnan(got)).all(), (name, want, got)
        np.testing.assert_array_equal(got[~np.isnan(got)], want[~np.isnan(want)], err_msg=name)
        compared += 1
    assert compared > 0, "no variable compared"
    if "time" in a.coords:
        np.testing.assert_array_equal(a["time"].values, b["time"].values, err_msg="times")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
