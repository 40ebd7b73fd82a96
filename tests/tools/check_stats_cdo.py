"""Checks a file written by `tidewell stats` against CDO's timmin, timmax,
timmean and timstd of its input: for every item of IN, the items
"NAME (min)" to "NAME (std)" of OUT equal CDO's results within float
rounding, undefined exactly where CDO's are; the geometry is IN's.

Usage: check_stats_cdo.py IN OUT SCRATCH_DIR; exits non-zero on a mismatch.
"""
import pathlib
import subprocess
import sys

import numpy as np
import xarray as xr

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
from xarray_checks import item_named, open_ugrid  # noqa: E402


def main():
    source, result, scratch = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    raw_in, _, mesh_in, x_in, _ = open_ugrid(source)
    raw_out, _, mesh_out, x_out, _ = open_ugrid(result)
    np.testing.assert_array_equal(raw_in[x_in].values, raw_out[x_out].values)
    faces = mesh_in.attrs["face_node_connectivity"]
    np.testing.assert_array_equal(raw_in[faces].values, raw_out[mesh_out.attrs["face_node_connectivity"]].values)

    ds_in, ds_out = xr.open_dataset(source), xr.open_dataset(result)
    assert ds_out.sizes["time"] == 1, ds_out.sizes
    names = [ds_in[v].attrs["long_name"] for v in ds_in.data_vars
             if "location" in ds_in[v].attrs and "time" in ds_in[v].dims]
    assert names, "no items in the input"
    checked = 0
    for operator, suffix in (("timmin", "min"), ("timmax", "max"), ("timmean", "mean"), ("timstd", "std")):
        cdo_file = scratch / f"{operator}.nc"
        subprocess.run(["cdo", "-s", "-O", operator, source, str(cdo_file)], check=True)
        with xr.open_dataset(cdo_file) as theirs:
            for name in names:
                ours = item_named(ds_out, f"{name} ({suffix})")
                assert ours.attrs.get("units") == ds_in[item_named(ds_in, name).name].attrs.get("units")
                got = ours.values[0].astype(np.float64)
                want = theirs[item_named(ds_in, name).name].values[0].astype(np.float64)
                np.testing.assert_array_equal(np.isnan(got), np.isnan(want), err_msg=f"{name} ({suffix})")
                defined = ~np.isnan(want)
                np.testing.assert_allclose(got[defined], want[defined], rtol=2e-7, atol=1e-6,
                                           err_msg=f"{name} ({suffix})")
                checked += int(defined.sum())
    assert checked > 0


if __name__ == "__main__":
    main()
