"""Beyond one machine: a temporal mean through xarray on Dask's distributed
scheduler, with two worker processes that each open the file themselves,
against `tidewell stats`."""
import subprocess

import numpy as np
import xarray as xr
from distributed import Client, LocalCluster

import tidewell
import tidewell.xarray_backend


def test_distributed_mean_matches_tidewell_stats(gate_dir, tmp_path, cli):
    path = gate_dir / "elements.rvxu"
    subprocess.run([cli, "stats", str(path), str(tmp_path / "stats.rvxu"), "--item", "2", "--mean"], check=True)
    with tidewell.open(tmp_path / "stats.rvxu") as f:
        expected = f.read("Current speed (mean)")
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                           local_directory=str(tmp_path / "dask"))
    with cluster, Client(cluster) as client:
        with xr.open_dataset(path, engine="tidewell", chunks={"time": 1}) as ds:
            speed = ds["Current_speed"]
            assert speed.chunks[0] == (1, 1, 1)
            mean = client.compute(speed.mean("time")).result()
            # The workers read the file in their own processes.
            opened = client.run(lambda: len(tidewell.xarray_backend._FILES))
            assert len(opened) == 2 and sum(opened.values()) >= 1, opened
    # One value is undefined at one timestep: both take the mean of the others.
    assert np.isnan(speed.values).sum() == 1
    np.testing.assert_allclose(mean.values, expected, rtol=1e-6)
