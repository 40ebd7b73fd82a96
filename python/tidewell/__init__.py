"""Tidewell for Python: the result and input files of hydrodynamic and
environmental models (.mesh, .rvxu, .rvx0 to .rvx3, UGRID .nc) with numpy.

    import tidewell
    with tidewell.open("run.rvxu") as f:
        print(f.items)
        level = f.read("Water level", timestep=3)     # float32, NaN undefined

Item values are float32 arrays in the file's value order (a mesh's elements
or nodes; a grid's cells as (z,) y, x); undefined values are NaN, or masked
with masked=True. Library failures raise TidewellError with the library's
message. xarray opens the same files with engine="tidewell".
"""
from dataclasses import dataclass
import os
from typing import Optional, Tuple

import numpy as np

from . import _tidewell
from ._tidewell import TidewellError

TidewellError.__module__ = __name__

__all__ = ["TidewellError", "File", "FileDef", "TemporalDef", "MeshDef", "GridDef", "ItemDef",
           "open", "formats", "calc", "stats", "probe", "render"]
__version__ = "0.1"

# Dates count days from this instant in the library.
_EPOCH = np.datetime64("1899-12-30T00:00:00", "ms")
_STATISTICS = ("min", "max", "mean", "std")


@dataclass(frozen=True)
class FileDef:
    """The descriptive texts of a file."""
    title: str
    name: str
    description: str


@dataclass(frozen=True)
class TemporalDef:
    """A time axis: its kind, number of timesteps, start date (calendar axes)
    and step (equidistant axes)."""
    kind: str
    count: int
    start: Optional[np.datetime64]
    step: Optional[np.timedelta64]


@dataclass(frozen=True)
class MeshDef:
    """A mesh of nodes and elements in a map projection."""
    projection: str
    dimensions: int
    nodes: int
    elements: int
    layers: int
    extent: Tuple[float, float, float, float, float, float]  # x, y and z ranges


@dataclass(frozen=True)
class GridDef:
    """A regular grid: cell counts, spacings and offsets from the origin."""
    projection: str
    dimensions: int
    origin: Tuple[float, float]
    orientation: float
    minimum: Tuple[float, float, float]
    spacing: Tuple[float, float, float]
    counts: Tuple[int, int, int]

    @property
    def shape(self):
        """The shape of one timestep's values: (z,) y, x, axes of no cells left out."""
        shape = tuple(c for c in reversed(self.counts) if c > 0)
        return shape or (1,)


@dataclass(frozen=True)
class ItemDef:
    """One quantity of a file: number (from 1), name, engineering type and
    unit, where its values sit and its undefined value."""
    number: int
    name: str
    type: int
    type_name: str
    unit: int
    unit_name: str
    unit_symbol: str
    on: str  # "elements" or "nodes"
    undefined: float
    description: str = ""

    def __repr__(self):
        return (f"ItemDef({self.number}, {self.name!r}, type={self.type_name} ({self.type}), "
                f"unit={self.unit_name} [{self.unit_symbol}], on={self.on!r}, undefined={self.undefined:g})")


def _date_days(date):
    """A date (datetime, numpy datetime64 or ISO text) as the library's days."""
    return float((np.datetime64(date, "ms") - _EPOCH) / np.timedelta64(1, "D"))


def _days_date(days):
    return _EPOCH + np.timedelta64(int(round(days * 86400000.0)), "ms")


class File:
    """A model file open for reading (and writing, for .mesh, .rvxu and rvx
    grid files). Use as a context manager or call close()."""

    def __init__(self, path):
        self._file = _tidewell.File(os.fspath(path))
        self._items = tuple(ItemDef(**d) for d in self._file._items())
        self._geometry = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else f"{len(self._items)} items, {self.time.count} timesteps"
        return f"<tidewell.File {self.path!r} ({self.format}): {state}>"

    def close(self):
        self._file.close()

    @property
    def closed(self):
        return self._file.closed

    @property
    def path(self):
        return self._file.path

    @property
    def format(self):
        """The format's name: "mesh", "rvxu", "rvx" or "ugrid"."""
        return self._file.format

    @property
    def format_description(self):
        """What a file of this format and extension holds."""
        return self._file.format_description

    @property
    def definition(self):
        return FileDef(**self._file._file())

    @property
    def time(self):
        d = self._file._time()
        start = None if d["start"] is None else _days_date(d["start"])
        step = None if d["step"] is None else np.timedelta64(int(round(d["step"] * 1000.0)), "ms")
        return TemporalDef(d["kind"], d["count"], start, step)

    @property
    def times(self):
        """One value per timestep: datetime64 on calendar axes, timedelta64
        from the start on relative ones, the timestep index otherwise."""
        values = self._file._times()
        kind = self._file._time()["kind"]
        if kind.endswith("calendar"):
            return _EPOCH + np.round(values * 86400000.0).astype("timedelta64[ms]")
        if kind.endswith("relative"):
            return np.round(values * 1000.0).astype("timedelta64[ms]")
        return values.astype(np.int64)

    @property
    def geometry(self):
        """A MeshDef or GridDef; None for a file without one."""
        if self._geometry is None:
            d = self._file._spatial()
            kind = d.pop("kind")
            self._geometry = MeshDef(**d) if kind == "mesh" else GridDef(**d) if kind == "grid" else None
        return self._geometry

    @property
    def items(self):
        return self._items

    @property
    def notes(self):
        """What the file holds that is not read, and why."""
        return list(self._file._notes())

    def item(self, key):
        """An item by number (from 1) or name."""
        if isinstance(key, str):
            for item in self._items:
                if item.name == key:
                    return item
            names = ", ".join(repr(i.name) for i in self._items)
            raise KeyError(f"{self.path}: no item named '{key}' (items: {names})")
        if isinstance(key, ItemDef):
            return key
        number = int(key)
        if not 1 <= number <= len(self._items):
            raise IndexError(f"{self.path}: no item {number} (the file has {len(self._items)} items)")
        return self._items[number - 1]

    def _shaped(self, values):
        geometry = self.geometry
        return values.reshape(geometry.shape) if isinstance(geometry, GridDef) else values

    def read(self, item, timestep=0, *, date=None, masked=False):
        """An item's values at a timestep (from 0) or, with `date`, at a date
        (interpolated between timesteps): float32, NaN where undefined, or a
        masked array with masked=True."""
        number = self.item(item).number
        if date is None:
            values = self._file._read(number, int(timestep))
        else:
            values = self._file._read_at(number, _date_days(date))
        values = self._shaped(values)
        if masked:
            values = np.ma.masked_invalid(values, copy=False)
            values.fill_value = np.float32(self.item(number).undefined)
        return values

    def write(self, item, timestep, values):
        """Writes an item's values at a timestep (one past the last adds a
        timestep); NaN or masked values become the item's undefined value.
        The file changes on disk at save()."""
        if np.ma.isMaskedArray(values):
            values = values.astype(np.float32).filled(np.nan)
        self._file._write(self.item(item).number, int(timestep), np.ravel(np.asarray(values, dtype=np.float32)))

    def save(self, path=None):
        """Saves the file, to `path` or in place; an error leaves the earlier file."""
        self._file._save("" if path is None else os.fspath(path))

    @property
    def node_coordinates(self):
        """The mesh's node x, y, z as an array of nodes x 3."""
        return self._file._node_coordinates()

    @property
    def connectivity(self):
        """The mesh's element nodes as indices from 0, -1 past an element's
        last node: elements x the most nodes of an element (int32)."""
        return self._file._connectivity()

    @property
    def element_centres(self):
        """The mesh's element centres x, y, z as an array of elements x 3."""
        return self._file._element_centres()

    def stats(self, item, which=_STATISTICS, progress=None):
        """Per value, the statistics over time of the values defined in each
        timestep ("min", "max", "mean", "std", divisor n) as float32 arrays
        by name. progress(done, count) is called as timesteps are read; an
        exception it raises (or Ctrl-C) stops the work and is raised."""
        if isinstance(which, str):
            which = (which,)
        result = self._file._stats(self.item(item).number, list(which), progress)
        return {name: self._shaped(values) for name, values in result.items()}

    def probe(self, item, points, *, crs=None, timesteps=None):
        """An item's values at points (n x 2 or n x 3), over timesteps (a
        list, "all", default the first): timesteps x points, NaN outside the
        mesh or grid. Mesh values are interpolated; a grid gives the value of
        the cell holding the point. `crs` is the points' projection (EPSG
        code, WKT, PROJ string, LONG/LAT, UTM-32, ...)."""
        number = self.item(item).number
        if timesteps is None:
            timesteps = [0]
        elif isinstance(timesteps, str) and timesteps == "all":
            timesteps = list(range(self.time.count))
        elif np.isscalar(timesteps):
            timesteps = [int(timesteps)]
        points = np.atleast_2d(np.asarray(points, dtype=np.float64))
        return self._file._probe(number, points, crs or "", [int(t) for t in timesteps])

    def render(self, item, timestep=0, *, layer=0, size=(800, 600), shading="shaded", mesh=False,
               border=False, isolines=False, range=None, palette="rainbow", title=None):
        """A picture of an item at a timestep (and layer of layered data) as
        PNG bytes, as `tidewell render` draws it: shaded within elements,
        flat per element or no fill ("shaded", "flat", "none"), optional
        element outlines, boundary and isolines; the colour classes span
        the values in view, or range=(min, max); palettes "rainbow",
        "viridis", "grey", "diverging". No display is needed."""
        definition = self.item(item)
        if title is None:
            when = self.times[timestep] if 0 <= timestep < self.time.count else None
            title = definition.name + (f", {str(when).replace('T', ' ')[:19]}"
                                       if isinstance(when, np.datetime64) else f", timestep {timestep}")
        width, height = size
        return self._file._render(definition.number, int(timestep), int(layer), int(width), int(height), shading,
                                  bool(mesh), bool(border), bool(isolines),
                                  None if range is None else (float(range[0]), float(range[1])), palette,
                                  title, definition.unit_symbol)


def open(path):
    """Opens a model file; its content (else its extension) selects the format."""
    return File(path)


def formats():
    """The formats the library reads: name, description, extensions, writable."""
    return _tidewell.formats()


def stats(path, item, which=_STATISTICS, progress=None):
    """File.stats on the file at `path`."""
    with File(path) as f:
        return f.stats(item, which, progress)


def probe(path, item, points, *, crs=None, timesteps=None):
    """File.probe on the file at `path`."""
    with File(path) as f:
        return f.probe(item, points, crs=crs, timesteps=timesteps)


def render(path, item, timestep=0, **options):
    """File.render on the file at `path`."""
    with File(path) as f:
        return f.render(item, timestep, **options)


def calc(input, output, expression, *, variables=None, unit=None, append=False, progress=None):
    """Evaluates `expression` ("NAME = EQUATION") at every timestep of
    `input` and writes the result as a new item to `output` (the input's
    format and geometry; with append=True after the input's items), as
    `tidewell calc` does. `variables` maps extra names to item numbers;
    `unit` is a qty code or symbol for the new item. progress(done, count)
    as for stats."""
    try:
        _tidewell._calc(os.fspath(input), os.fspath(output), expression, dict(variables or {}),
                        "" if unit is None else str(unit), bool(append), progress)
    except TidewellError as e:
        # The calculator names the command's options; here they are arguments.
        text = str(e)
        for option, argument in _CALC_ARGUMENTS:
            if text.startswith(option):
                raise TidewellError(argument + text[len(option):]) from None
        raise


_CALC_ARGUMENTS = (("--expr ", "expression "), ("--var ", "variables "), ("--unit ", "unit "),
                   ("--append:", "append:"))
