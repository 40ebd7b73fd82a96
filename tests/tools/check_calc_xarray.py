"""Checks a file written by `tidewell calc` against its input with xarray:
the same mesh and times, the new item equal to the equation computed with
numpy from the input's items under the library's rules for undefined values:
an undefined term of a sum drops out, a product or quotient with an undefined
operand is undefined and so is a quotient by zero.

Usage: check_calc_xarray.py IN OUT MODE, MODE "speed" (OUT holds only the
item speed = sqrt(u^2 + v^2) in m/s) or "append" (OUT holds IN's items, then
ratio = v / U velocity without a unit); exits non-zero on a mismatch.
"""
import pathlib
import sys

import numpy as np
import xarray as xr

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
from xarray_checks import item_named, open_ugrid  # noqa: E402


def main():
    source, result, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    raw_in, _, mesh_in, x_in, y_in = open_ugrid(source)
    raw_out, _, mesh_out, x_out, y_out = open_ugrid(result)
    np.testing.assert_array_equal(raw_in[x_in].values, raw_out[x_out].values)
    np.testing.assert_array_equal(raw_in[y_in].values, raw_out[y_out].values)
    faces = mesh_in.attrs["face_node_connectivity"]
    np.testing.assert_array_equal(raw_in[faces].values, raw_out[mesh_out.attrs["face_node_connectivity"]].values)

    ds_in, ds_out = xr.open_dataset(source), xr.open_dataset(result)
    np.testing.assert_array_equal(ds_in["time"].values, ds_out["time"].values)
    u = item_named(ds_in, "U velocity").values.astype(np.float64)
    v = item_named(ds_in, "v").values.astype(np.float64)
    assert np.isnan(u).any(), "the input has no undefined value"
    names = [ds_out[name].attrs.get("long_name") for name in ds_out.data_vars if "long_name" in ds_out[name].attrs]
    if mode == "speed":
        assert "U velocity" not in names and "v" not in names, names
        item, expected, units = item_named(ds_out, "speed"), np.sqrt(np.nan_to_num(u**2) + v**2), "m/s"
    else:
        for name in ("U velocity", "v"):
            np.testing.assert_array_equal(item_named(ds_out, name).values, item_named(ds_in, name).values)
        with np.errstate(divide="ignore"):
            expected = np.where(u == 0, np.nan, v / u)
        item, units = item_named(ds_out, "ratio"), None
    got = item.values
    assert item.attrs.get("units") == units or (units is None and not item.attrs.get("units")), item.attrs
    assert got.dtype == np.float32, got.dtype
    np.testing.assert_array_equal(np.isnan(got), np.isnan(expected))
    np.testing.assert_allclose(got[~np.isnan(got)], expected[~np.isnan(expected)], rtol=1e-6)


if __name__ == "__main__":
    main()
