"""Reads a grid file (rvx0 to rvx3) written through the grid bridge with
xarray and compares dimensions, coordinates, values, units and times with the
expected values in a JSON file.

Usage: check_rvx_xarray.py FILE EXPECTED_JSON; exits non-zero on a mismatch.
"""
import pathlib
import sys

import numpy as np
import xarray as xr

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from xarray_checks import check_grid_mapping, check_values, item_named, run  # noqa: E402


def check(path, exp):
    ds = xr.open_dataset(path)
    for axis, values in exp["coordinates"].items():
        assert axis in ds.coords, (axis, list(ds.coords))
        np.testing.assert_allclose(ds[axis].values, values, rtol=0, atol=1e-6, err_msg=axis)
        attrs = ds[axis].attrs
        if axis in ("x", "y"):
            k = 0 if axis == "x" else 1
            assert attrs["standard_name"] == exp["xy"][k], attrs
            assert attrs["units"] == exp["xy"][2 + k], attrs
        else:
            assert attrs["units"] == "m", attrs
            assert attrs["positive"] == "up", attrs
    for name, values in exp["items"].items():
        item = item_named(ds, name)
        assert item.dims == tuple(exp["dims"]), item.dims
        assert item.attrs["units"] == exp["units"], item.attrs
        check_grid_mapping(ds, item, exp["crs"])
        check_values(item, values, exp["delete"])
    # Selecting by coordinate finds the cell written there.
    if exp["dims"][-1] == "x":
        first = next(iter(exp["items"]))
        item = item_named(ds, first)
        picked = item.sel(x=exp["coordinates"]["x"][1], method="nearest").isel(time=-1)
        np.testing.assert_array_equal(picked.values, item.isel(time=-1).values[..., 1])

    # A file without dates keeps its times as plain numbers.
    dated = isinstance(exp["times"][0], str)
    np.testing.assert_array_equal(ds["time"].values, np.array(exp["times"], dtype="datetime64[ns]" if dated else None))
    assert np.issubdtype(ds["time"].dtype, np.datetime64) == dated, ds["time"].dtype
    assert "tw_time" not in ds.data_vars, list(ds.data_vars)


if __name__ == "__main__":
    run(check)
