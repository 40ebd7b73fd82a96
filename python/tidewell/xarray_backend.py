"""The xarray backend of Tidewell: xr.open_dataset(path, engine="tidewell")
opens any file the library reads as a Dataset.

A mesh file becomes a UGRID mesh: the topology variable "mesh2d" (or
"mesh3d" for a layered mesh), node coordinates, element centres and the
element-node connectivity (from 0, -1 past an element's last node), and one
variable per item on the face (volume) or node dimension. A grid file gives
x, y (and z) coordinates of the cell centres and items on (time, [z,] y, x).
Times are decoded: datetime64 on calendar axes, timedelta64 on relative ones.
Item values are float32 with NaN where undefined; the item's undefined value
is the variable's _FillValue encoding, its unit symbol its "units".

Items load lazily, one timestep per read, so that chunks={"time": 1} gives
Dask arrays whose tasks each read one timestep; the arrays pickle as the
file's path, so Dask workers in other processes open the file themselves.
"""
import os
import re
import threading

import numpy as np
import xarray as xr
from xarray.backends import BackendArray, BackendEntrypoint
from xarray.core import indexing

import tidewell

_LOCK = threading.Lock()
_FILES = {}


def _key(path):
    stat = os.stat(path)
    return (os.path.abspath(path), stat.st_mtime_ns, stat.st_size)


def _shared_file(path):
    """The process's open tidewell.File for `path`, opened again when the
    file changed on disk."""
    key = _key(path)
    with _LOCK:
        f = _FILES.get(key)
        if f is None or f.closed:
            for old in [k for k in _FILES if k[0] == key[0]]:
                _FILES.pop(old).close()
            f = _FILES[key] = tidewell.File(path)
        return f


def _release(path):
    with _LOCK:
        for k in [k for k in _FILES if k[0] == os.path.abspath(path)]:
            _FILES.pop(k).close()


def variable_name(item_name):
    """An item name as a variable name: characters that cannot stand in a
    name become "_" ("Water level" is Water_level)."""
    name = re.sub(r"[^A-Za-z0-9_.]", "_", item_name)
    return name if name and not name[0].isdigit() and name[0] != "." else "_" + name


class TidewellBackendArray(BackendArray):
    """One item over all timesteps, read one timestep at a time."""

    def __init__(self, path, item, shape):
        self.path = path
        self.item = item
        self.shape = shape
        self.dtype = np.dtype(np.float32)

    def __getitem__(self, key):
        return indexing.explicit_indexing_adapter(key, self.shape, indexing.IndexingSupport.BASIC,
                                                  self._raw_indexing_method)

    def _read(self, t):
        for attempt in (0, 1):
            f = _shared_file(self.path)
            try:
                return f.read(self.item, t)
            except tidewell.TidewellError:
                # Closed by another dataset's close() meanwhile: open again.
                if attempt or not f.closed:
                    raise

    def _raw_indexing_method(self, key):
        t_key, rest = key[0], key[1:]
        if isinstance(t_key, slice):
            steps = range(self.shape[0])[t_key]
            out = np.empty((len(steps),) + self.shape[1:], dtype=np.float32)
            for k, t in enumerate(steps):
                out[k] = self._read(t)
            return out[(slice(None),) + tuple(rest)]
        return self._read(int(t_key))[tuple(rest)]


def _time_coordinate(f):
    times = f.times
    if np.issubdtype(times.dtype, np.datetime64):
        values, attrs = times.astype("datetime64[ns]"), {"standard_name": "time", "axis": "T"}
    elif np.issubdtype(times.dtype, np.timedelta64):
        values, attrs = times.astype("timedelta64[ns]"), {"standard_name": "time", "axis": "T"}
    else:
        values, attrs = times, {"long_name": "timestep", "axis": "T"}
    attrs["tidewell_axis"] = f.time.kind
    return xr.Variable(("time",), values, attrs)


def _mesh_variables(f, geometry):
    """The UGRID topology, coordinates and connectivity; the dimension names
    of faces (volumes) and nodes."""
    layered = geometry.dimensions == 3
    mesh = "mesh3d" if layered else "mesh2d"
    cells = f"{mesh}_nVolumes" if layered else f"{mesh}_nFaces"
    nodes = f"{mesh}_nNodes"
    cell_word = "volume" if layered else "face"
    nodes_xyz = f.node_coordinates
    centres = f.element_centres
    lonlat = geometry.projection.upper() in ("LONG/LAT", "EPSG:4326")
    x_attrs = {"standard_name": "longitude", "units": "degrees_east"} if lonlat else \
        {"standard_name": "projection_x_coordinate", "units": "m"}
    y_attrs = {"standard_name": "latitude", "units": "degrees_north"} if lonlat else \
        {"standard_name": "projection_y_coordinate", "units": "m"}
    topology = {
        "cf_role": "mesh_topology",
        "long_name": "Topology of the mesh",
        "topology_dimension": 3 if layered else 2,
        "node_coordinates": f"{mesh}_node_x {mesh}_node_y",
        "node_dimension": nodes,
        f"{cell_word}_node_connectivity": f"{mesh}_{cell_word}_nodes",
        f"{cell_word}_dimension": cells,
        f"{cell_word}_coordinates": f"{mesh}_{cell_word}_x {mesh}_{cell_word}_y",
        "projection": geometry.projection,
    }
    coords = {
        f"{mesh}_node_x": xr.Variable((nodes,), nodes_xyz[:, 0], dict(x_attrs, long_name="x of the nodes")),
        f"{mesh}_node_y": xr.Variable((nodes,), nodes_xyz[:, 1], dict(y_attrs, long_name="y of the nodes")),
        f"{mesh}_node_z": xr.Variable((nodes,), nodes_xyz[:, 2], {"long_name": "z of the nodes", "units": "m"}),
        f"{mesh}_{cell_word}_x": xr.Variable((cells,), centres[:, 0], dict(x_attrs, long_name=f"x of the {cell_word} centres")),
        f"{mesh}_{cell_word}_y": xr.Variable((cells,), centres[:, 1], dict(y_attrs, long_name=f"y of the {cell_word} centres")),
    }
    data_vars = {
        mesh: xr.Variable((), np.int32(0), topology),
        f"{mesh}_{cell_word}_nodes": xr.Variable(
            (cells, f"{mesh}_nMax_{cell_word}_nodes"), f.connectivity,
            {"cf_role": f"{cell_word}_node_connectivity", "start_index": 0, "_FillValue": np.int32(-1),
             "long_name": f"Nodes of each {cell_word}"}),
    }
    return mesh, {"elements": cells, "nodes": nodes}, coords, data_vars


def _grid_variables(geometry):
    coords = {}
    dims = []
    for axis, k in (("z", 2), ("y", 1), ("x", 0)):
        count = geometry.counts[k]
        if count <= 0:
            continue
        origin = geometry.origin[k] if k < 2 else 0.0
        values = origin + geometry.minimum[k] + geometry.spacing[k] * np.arange(count)
        attrs = {"axis": axis.upper(), "long_name": f"{axis} coordinate of the cell centres", "units": "m"}
        if k < 2:
            attrs["standard_name"] = f"projection_{axis}_coordinate"
        coords[axis] = xr.Variable((axis,), values, attrs)
        dims.append(axis)
    return tuple(dims) or ("cell",), coords


def open_tidewell_dataset(path, drop_variables=None):
    path = os.fspath(path)
    f = _shared_file(path)
    geometry = f.geometry
    drop = set([drop_variables] if isinstance(drop_variables, str) else drop_variables or ())
    time = _time_coordinate(f)
    coords = {"time": time}
    data_vars = {}
    attrs = {"title": f.definition.title, "source": f"tidewell ({f.format_description})",
             "tidewell_format": f.format}
    if isinstance(geometry, tidewell.MeshDef):
        mesh, dims_of, mesh_coords, mesh_vars = _mesh_variables(f, geometry)
        coords.update(mesh_coords)
        data_vars.update(mesh_vars)
        attrs["Conventions"] = "CF-1.8 UGRID-1.0"
    else:
        mesh = None
        grid_dims, grid_coords = _grid_variables(geometry)
        coords.update(grid_coords)
        attrs["Conventions"] = "CF-1.8"
        attrs["projection"] = geometry.projection if geometry else ""
    count = f.time.count
    for item in f.items:
        name = variable_name(item.name)
        if name in drop:
            continue
        if mesh:
            dims = ("time", dims_of[item.on])
            shape = (count, int(coords[f"{mesh}_node_x"].shape[0]) if item.on == "nodes"
                     else int(data_vars[next(v for v in data_vars if v.endswith("_nodes"))].shape[0]))
        else:
            dims = ("time",) + grid_dims
            shape = (count,) + geometry.shape
        item_attrs = {"long_name": item.name, "units": item.unit_symbol, "tidewell_item": item.number,
                      "tidewell_type": item.type, "tidewell_type_name": item.type_name,
                      "tidewell_unit": item.unit}
        if mesh:
            item_attrs.update(mesh=mesh, location="node" if item.on == "nodes" else
                              ("volume" if mesh == "mesh3d" else "face"))
        lazy = indexing.LazilyIndexedArray(TidewellBackendArray(path, item.number, shape))
        encoding = {"_FillValue": np.float32(item.undefined), "dtype": np.dtype(np.float32),
                    "preferred_chunks": {"time": 1}}
        data_vars[name] = xr.Variable(dims, lazy, item_attrs, encoding)
    for name in drop:
        data_vars.pop(name, None)
        coords.pop(name, None)
    ds = xr.Dataset(data_vars, coords=coords, attrs=attrs)
    ds.set_close(lambda: _release(path))
    return ds


class TidewellBackendEntrypoint(BackendEntrypoint):
    """xarray's entry to Tidewell (engine="tidewell")."""

    description = "Open the model files that Tidewell reads (.mesh, .rvxu, .rvx0-.rvx3, UGRID .nc) in Xarray"
    url = "https://example.invalid/tidewell"
    open_dataset_parameters = ("filename_or_obj", "drop_variables")

    def open_dataset(self, filename_or_obj, *, drop_variables=None):
        return open_tidewell_dataset(filename_or_obj, drop_variables=drop_variables)

    def guess_can_open(self, filename_or_obj):
        # UGRID .nc files are left to the netCDF engines unless asked for.
        try:
            ext = os.path.splitext(os.fspath(filename_or_obj))[1].lower()
        except TypeError:
            return False
        return ext in (".mesh", ".rvxu", ".rvx0", ".rvx1", ".rvx2", ".rvx3")
