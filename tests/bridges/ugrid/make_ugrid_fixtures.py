"""Writes the UGRID files of the bridge tests into a folder, in the shapes
that other models' map files and xarray datasets have.

Usage: make_ugrid_fixtures.py FOLDER

Values follow formulas that the tests compute again: on faces
1 + 0.5 t + 0.25 f with face t + 1 undefined at timestep t; on nodes
2 + t + 0.125 n.
"""
import sys

import netCDF4
import numpy as np
import xarray as xr

# Six nodes in two rows of three; a quadrangle and two triangles, anticlockwise.
MIXED = [[0, 1, 4, 3], [1, 2, 5, -1], [1, 5, 4, -1]]
TRIANGLES = [[0, 1, 4], [0, 4, 3], [1, 2, 5], [1, 5, 4]]
UTM = (512300.0, 6123400.0, 100.0, 50.0)
LONLAT = (8.25, 54.5, 0.01, 0.005)
UTM32_WKT = ('PROJCS["WGS 84 / UTM zone 32N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,'
             '298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],'
             'PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],'
             'PARAMETER["central_meridian",9],PARAMETER["scale_factor",0.9996],'
             'PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1],'
             'AUTHORITY["EPSG","32632"]]')


def face_values(steps, faces, fill):
    v = np.array([[1 + 0.5 * t + 0.25 * f for f in range(faces)] for t in range(steps)], dtype=np.float32)
    for t in range(steps):
        if t + 1 < faces:
            v[t, t + 1] = fill
    return v


def node_values(steps, nodes):
    return np.array([[2 + t + 0.125 * n for n in range(nodes)] for t in range(steps)], dtype=np.float32)


def coordinates(origin):
    x0, y0, dx, dy = origin
    return (np.array([x0 + dx * i for j in range(2) for i in range(3)]),
            np.array([y0 + dy * j for j in range(2) for i in range(3)]))


def mesh_file(path, fmt, faces=MIXED, start=0, face_major=True, origin=UTM, geographic=False,
              crs=None, times=None, time_units="hours since 2026-03-14 06:00:00", calendar=None,
              topology_dimension=2, connectivity=True, extras=True, fill=-999.0):
    """A map file as unstructured-grid models write it, through netCDF4."""
    ds = netCDF4.Dataset(path, "w", format=fmt)
    ds.title = "estuary run"
    ds.source = "fixture script"
    ds.Conventions = "CF-1.8 UGRID-1.0"
    ds.createDimension("nNodes", 6)
    ds.createDimension("nFaces", len(faces))
    ds.createDimension("nMax", max(len(f) for f in faces))
    ds.createDimension("nEdges", 2)
    ds.createDimension("two", 2)
    ds.createDimension("nLayers", 3)
    if times is not None:
        ds.createDimension("time", None)
        t = ds.createVariable("time", "f8", ("time",))
        t.standard_name = "time"
        t.units = time_units
        if calendar:
            t.calendar = calendar
        t[:] = times
    mesh = ds.createVariable("mesh2d", "i4")
    mesh.cf_role = "mesh_topology"
    mesh.topology_dimension = topology_dimension
    mesh.node_coordinates = "mesh2d_node_x mesh2d_node_y"
    if connectivity:
        mesh.face_node_connectivity = "mesh2d_face_nodes"
    mesh.edge_node_connectivity = "mesh2d_edge_nodes"
    mesh.face_dimension = "nFaces"
    mesh.edge_dimension = "nEdges"
    x, y = coordinates(origin)
    for name, values, axis in (("mesh2d_node_x", x, "x"), ("mesh2d_node_y", y, "y")):
        var = ds.createVariable(name, "f8", ("nNodes",))
        if geographic:
            var.standard_name = "longitude" if axis == "x" else "latitude"
            var.units = "degrees_east" if axis == "x" else "degrees_north"
        else:
            var.standard_name = "projection_%s_coordinate" % axis
            var.units = "m"
        var[:] = values
    table = np.array([f + [-1] * (len(faces[0]) - len(f)) if len(f) < len(faces[0]) else f for f in faces])
    width = max(len(f) for f in faces)
    table = np.full((len(faces), width), -999, dtype=np.int32)
    for i, f in enumerate(faces):
        for k, n in enumerate(f):
            if n >= 0:
                table[i, k] = n + start
    dims = ("nFaces", "nMax") if face_major else ("nMax", "nFaces")
    conn = ds.createVariable("mesh2d_face_nodes", "i4", dims, fill_value=-999)
    conn.cf_role = "face_node_connectivity"
    conn.start_index = start
    conn[:] = table if face_major else table.T
    edges = ds.createVariable("mesh2d_edge_nodes", "i4", ("nEdges", "two"))
    edges.cf_role = "edge_node_connectivity"
    edges[:] = np.array([[0, 1], [1, 2]]) + start
    if crs:
        mapping = ds.createVariable("projected_coordinate_system", "i4")
        mapping.grid_mapping_name = "transverse_mercator"
        for key, value in crs.items():
            setattr(mapping, key, value)
    steps = len(times) if times is not None else 1
    place = ("time",) if times is not None else ()

    def variable(name, dims, dtype=np.float32, **attrs):
        fill_value = attrs.pop("_FillValue", None)
        var = ds.createVariable(name, dtype, dims, fill_value=fill_value)
        var.mesh = "mesh2d"
        for key, value in attrs.items():
            setattr(var, key, value)
        if crs:
            var.grid_mapping = "projected_coordinate_system"
        return var

    s1 = variable("mesh2d_s1", place + ("nFaces",), location="face", standard_name="sea_surface_height",
                  long_name="water level", units="m", _FillValue=np.float32(fill))
    s1[:] = face_values(steps, len(faces), fill) if times is not None else face_values(1, len(faces), fill)[0]
    if extras:
        speed = variable("mesh2d_ucmag", place + ("nNodes",), location="node", long_name="current speed",
                         units="m s-1", missing_value=np.float32(-1.0))
        speed[:] = node_values(steps, 6) if times is not None else node_values(1, 6)[0]
        odd = variable("mesh2d_bananas", place + ("nFaces",), location="face", units="bananas")
        odd[:] = np.zeros((steps, len(faces)) if times is not None else (len(faces),))
        edge = variable("mesh2d_q1", place + ("nEdges",), location="edge", units="m3 s-1")
        edge[:] = np.ones((steps, 2) if times is not None else (2,))
        layered = variable("mesh2d_sa1", place + ("nFaces", "nLayers"), location="face", units="1e-3")
        layered[:] = np.ones((steps, len(faces), 3) if times is not None else (len(faces), 3))
        if times is not None:
            bed = variable("mesh2d_node_z", ("nNodes",), location="node", units="m")
            bed[:] = np.zeros(6)
    ds.close()


def add_second_mesh(path):
    """A second two-dimensional mesh in the file, after the first: the four
    triangles on nodes of their own, 1000 m further east, and a face variable
    on them (face values of the first timestep plus 10)."""
    ds = netCDF4.Dataset(path, "a")
    ds.createDimension("nNodesFine", 6)
    ds.createDimension("nFacesFine", len(TRIANGLES))
    ds.createDimension("three", 3)
    mesh = ds.createVariable("fine", "i4")
    mesh.cf_role = "mesh_topology"
    mesh.topology_dimension = 2
    mesh.node_coordinates = "fine_x fine_y"
    mesh.face_node_connectivity = "fine_faces"
    mesh.face_dimension = "nFacesFine"
    x, y = coordinates((UTM[0] + 1000.0,) + UTM[1:])
    for name, values, axis in (("fine_x", x, "x"), ("fine_y", y, "y")):
        var = ds.createVariable(name, "f8", ("nNodesFine",))
        var.standard_name = "projection_%s_coordinate" % axis
        var.units = "m"
        var[:] = values
    conn = ds.createVariable("fine_faces", "i4", ("nFacesFine", "three"))
    conn.cf_role = "face_node_connectivity"
    conn.start_index = 0
    conn[:] = np.array(TRIANGLES, dtype=np.int32)
    level = ds.createVariable("fine_s1", "f4", ("time", "nFacesFine"))
    level.mesh = "fine"
    level.location = "face"
    level.long_name = "fine water level"
    level.units = "m"
    level[:] = face_values(len(ds.dimensions["time"]), len(TRIANGLES), -999.0) + 10
    ds.close()


def xarray_file(path):
    """A dataset as xarray writes it: NaN as fill value, times from datetime64."""
    x, y = coordinates(UTM)
    table = np.array([[0, 1, 4], [0, 4, 3], [1, 2, 5], [1, 5, 4]], dtype=np.int32)
    times = np.array(["2026-03-14T06:00", "2026-03-14T06:30", "2026-03-14T08:00"], dtype="datetime64[ns]")
    values = face_values(3, 4, np.nan)
    ds = xr.Dataset(
        {
            "mesh": ((), np.int32(0), {"cf_role": "mesh_topology", "topology_dimension": 2,
                                       "node_coordinates": "node_x node_y",
                                       "face_node_connectivity": "face_nodes", "face_dimension": "face"}),
            "node_x": (("node",), x, {"standard_name": "projection_x_coordinate", "units": "m"}),
            "node_y": (("node",), y, {"standard_name": "projection_y_coordinate", "units": "m"}),
            "face_nodes": (("face", "corner"), table, {"cf_role": "face_node_connectivity", "start_index": 0}),
            "depth": (("time", "face"), values, {"mesh": "mesh", "location": "face", "long_name": "water depth",
                                                 "units": "cm"}),
            # Doubles, one beyond what a float holds.
            "energy": (("time", "face"), np.array([[0.5, 1e300, 2.5, 3.5]] * 3),
                       {"mesh": "mesh", "location": "face", "units": "J"}),
        },
        coords={"time": times},
    )
    ds.to_netcdf(path, engine="netcdf4")


def main(folder):
    mesh_file(f"{folder}/utm_netcdf4.nc", "NETCDF4", times=[0, 1, 2],
              crs={"epsg_code": "EPSG:32632", "crs_wkt": UTM32_WKT})
    mesh_file(f"{folder}/lonlat_one_based_classic.nc", "NETCDF3_CLASSIC", start=1, face_major=False,
              origin=LONLAT, geographic=True, times=[0, 600, 1800, 3600],
              time_units="seconds since 2001-01-01T00:00:00Z", calendar="gregorian")
    mesh_file(f"{folder}/wkt_only_offset64.nc", "NETCDF3_64BIT_OFFSET", times=[0.5, 1.0],
              time_units="days since 2026-01-01", crs={"spatial_ref": UTM32_WKT})
    mesh_file(f"{folder}/flat_cdf5.nc", "NETCDF3_64BIT_DATA", faces=TRIANGLES, extras=False)
    mesh_file(f"{folder}/two_meshes.nc", "NETCDF4", times=[0, 1], extras=False)
    add_second_mesh(f"{folder}/two_meshes.nc")
    xarray_file(f"{folder}/xarray.nc")
    # Files the bridge refuses.
    mesh_file(f"{folder}/network1d.nc", "NETCDF4", topology_dimension=1, times=[0])
    mesh_file(f"{folder}/no_connectivity.nc", "NETCDF4", connectivity=False, times=[0])
    mesh_file(f"{folder}/calendar360.nc", "NETCDF4", times=[0, 1], calendar="360_day")
    mesh_file(f"{folder}/relative_time.nc", "NETCDF4", times=[0, 1], time_units="hours")
    mesh_file(f"{folder}/bad_node.nc", "NETCDF4", faces=[[0, 1, 4], [1, 2, 6]], extras=False)
    mesh_file(f"{folder}/pentagon.nc", "NETCDF4", faces=[[0, 1, 2, 5, 4], [0, 4, 3]], extras=False)
    with open(f"{folder}/not_netcdf.nc", "w") as f:
        f.write("this is not a netCDF file\n")


if __name__ == "__main__":
    main(sys.argv[1])
