"""One common time axis for several instruments' quote tables, and each table's rows
walked along it lazily: a row per time point, blank where the instrument has no quote.

Two ticks of one instrument at the same moment are two time points, so no tick is lost
and every table still gives exactly one row per point.
"""

import polars as pl

from .loading import TIME

_SEQ = "_seq"  # the how-manieth tick of its instrument at that moment
_POINT = "_point"


def time_axis(frames):
    """(union_time, gaps): the table of time points, and per frame the number of blank
    points before each of its rows plus the number after its last one."""
    keyed = [frame.select(TIME).with_columns(pl.int_range(pl.len()).over(TIME).alias(_SEQ))
             for frame in frames]
    if not keyed:
        return pl.DataFrame(schema={TIME: pl.Datetime("us")}), []
    axis = pl.concat(keyed).unique().sort(TIME, _SEQ).with_row_index(_POINT)
    gaps = []
    for keys in keyed:
        points = keys.join(axis, on=[TIME, _SEQ], how="left", maintain_order="left")[_POINT]
        points = points.cast(pl.Int64)
        before = points - points.shift(1, fill_value=-1) - 1
        gaps.append((before, axis.height - 1 - points[-1]))
    return axis.select(TIME), gaps


def aligned_rows(frame, before, after):
    """The frame's rows as dicts, each preceded by its blank points; a blank row holds every
    column without a value, its InstrumentID included. Rows are made as they are taken."""
    blank = dict.fromkeys(frame.columns)
    for gap, row in zip(before, frame.iter_rows(named=True)):
        for _ in range(gap):
            yield blank.copy()
        yield row
    for _ in range(after):
        yield blank.copy()
