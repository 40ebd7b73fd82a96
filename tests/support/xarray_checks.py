"""What the scripts that read written files with xarray check alike: the
command line, the one UGRID mesh of a file, an item by its long name, its grid
mapping, and its values with the delete values masked.

A script puts this folder on sys.path, defines check(path, expected) with
assertions and ends with run(check).
"""
import json
import sys

import numpy as np
import xarray as xr


def run(check):
    """Calls check(FILE, expected values from EXPECTED_JSON) for the command
    line `script FILE EXPECTED_JSON`; a failed assertion exits non-zero."""
    path, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        check(path, json.load(f))


def open_ugrid(path):
    """The file undecoded (values as stored) with its one mesh topology: the
    dataset, the mesh's name and variable, and the names of the node
    coordinates x and y."""
    raw = xr.open_dataset(path, mask_and_scale=False)
    meshes = [v for v in raw.variables if raw[v].attrs.get("cf_role") == "mesh_topology"]
    assert len(meshes) == 1, meshes
    mesh = raw[meshes[0]]
    x_name, y_name = mesh.attrs["node_coordinates"].split()
    return raw, meshes[0], mesh, x_name, y_name


def item_named(ds, name):
    """The one data variable whose long name is `name`."""
    found = [v for v in ds.data_vars if ds[v].attrs.get("long_name") == name]
    assert len(found) == 1, (name, found)
    return ds[found[0]]


def check_grid_mapping(ds, item, crs):
    """The item's grid mapping has the name and EPSG code of crs and a WKT."""
    mapping = ds[item.attrs["grid_mapping"]]
    assert mapping.attrs["grid_mapping_name"] == crs[0], mapping.attrs
    assert mapping.attrs["epsg_code"] == crs[1], mapping.attrs
    assert "crs_wkt" in mapping.attrs, mapping.attrs


def check_values(item, values, delete):
    """The decoded item holds `values` (single precision, in its shape): NaN
    exactly where they hold `delete`, which they must somewhere, the values
    elsewhere."""
    expected = np.array(values, dtype=np.float32).reshape(item.shape)
    missing = expected == np.float32(delete)
    assert missing.any(), "the expected values have no delete value"
    assert np.isnan(item.values[missing]).all(), "delete values are not masked"
    assert not np.isnan(item.values[~missing]).any(), "defined values are masked"
    np.testing.assert_array_equal(item.values[~missing], expected[~missing], err_msg=item.attrs.get("long_name"))
