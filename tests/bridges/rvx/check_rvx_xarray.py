"""Reads a grid file (rvx0 to rvx3) written through the grid bridge with
xarray and compares dimensions, coordinates, values, units and times with the
expected values in a JSON file.

Usage: check_rvx_xarray.py FILE EXPECTED_JSON; exits non-zero on a mismatch.
"""
import json
import sys

import numpy as np
import xarray as xr


def main(path, expected_path):
    with open(expected_path, encoding="utf-8") as f:
        exp = json.load(f)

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
        found = [v for v in ds.data_vars if ds[v].attrs.get("long_name") == name]
        assert len(found) == 1, (name, found)
        item = ds[found[0]]
        assert item.dims == tuple(exp["dims"]), item.dims
        assert item.attrs["units"] == exp["units"], item.attrs
        crs = ds[item.attrs["grid_mapping"]]
        assert crs.attrs["grid_mapping_name"] == exp["crs"][0], crs.attrs
        assert crs.attrs["epsg_code"] == exp["crs"][1], crs.attrs
        assert "crs_wkt" in crs.attrs, crs.attrs
        expected = np.array(values, dtype=np.float32).reshape(item.shape)
        missing = expected == np.float32(exp["delete"])
        assert missing.any(), "the expected values have no delete value"
        assert np.isnan(item.values[missing]).all(), "delete values are not masked"
        assert not np.isnan(item.values[~missing]).any(), "defined values are masked"
        np.testing.assert_array_equal(item.values[~missing], expected[~missing], err_msg=name)
    # Selecting by coordinate finds the cell written there.
    if exp["dims"][-1] == "x":
        first = next(iter(exp["items"]))
        item = [ds[v] for v in ds.data_vars if ds[v].attrs.get("long_name") == first][0]
        picked = item.sel(x=exp["coordinates"]["x"][1], method="nearest").isel(time=-1)
        np.testing.assert_array_equal(picked.values, item.isel(time=-1).values[..., 1])

    # A file without dates keeps its times as plain numbers.
    dated = isinstance(exp["times"][0], str)
    np.testing.assert_array_equal(ds["time"].values, np.array(exp["times"], dtype="datetime64[ns]" if dated else None))
    assert np.issubdtype(ds["time"].dtype, np.datetime64) == dated, ds["time"].dtype
    assert "tw_time" not in ds.data_vars, list(ds.data_vars)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
