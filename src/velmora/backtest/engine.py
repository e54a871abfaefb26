"""The engine of a backtest: the recorded quotes and instrument information it replays,
the starting funds, the report window and folder, and what it does with the results
(risk figures, the equity curve).
"""

import os

import polars as pl

from . import alignment, drawing, loading, metrics


class BackTest:
    """The engine of a backtest, handed to TraderBackTestApi and MdBackTestApi as `backtest`.

    BackTest(data_dir=None, *, symbols=None, balance=1_000_000.0, start_datetime=None,
             end_datetime=None, result_file=".", draw_line=False, symbol_infos=None,
             quotes=None)

    `data_dir` is a folder in the sample script's layout (symbol_infos.json and
    quotes/<InstrumentID>.parquet). `symbol_infos` (InstrumentID -> instrument fields) and
    `quotes` (one polars table of any instruments, or a list of tables; anything else raises
    ValueError) take the place of the folder's. `symbols` chooses instruments, in that order
    (default: all of `symbol_infos`). Quotes whose `datetime` is from `start_datetime` to
    `end_datetime`, both included, are replayed (datetimes or ISO text; default: all) in the
    order of `datetime`: it must be their time order (a night quote dated by its calendar
    moment, not its trading day). The report counts the rows whose `ctp_datetime` is at or
    after `start_datetime`, and a line after it counts the fills it leaves out. Not
    given, `start_datetime` is the earliest moment the first replayed quotes carry (each
    table's first row, its `datetime` or its `ctp_datetime`), and `end_datetime` the last
    `datetime`; the yearly rates count the whole days between the two. `result_file` is the
    report folder, made if missing. With `draw_line` the fills and new trading days are drawn
    as an equity curve.

    Every quote table needs the columns `datetime`, `InstrumentID`, `TradingDay`,
    `LastPrice`, `UpperLimitPrice`, `LowerLimitPrice` and `PreSettlementPrice`, and a value
    in every row of `datetime`, `ctp_datetime` (when given), `InstrumentID` and `TradingDay`;
    a table that lacks one raises ValueError naming it. Each quote field must hold the kind of
    value a quote carries (prices numbers, volumes whole numbers, the other fields text, the
    date-times without a time zone), else ValueError names the column; a day written as a whole
    number (20260105) or a date is read as its text. A price may be null: the quote shows it
    as missing (NaN), and nothing is marked or filled at it.

    Members the backtest session reads:
    - `symbol_infos`: each instrument with every field of an instrument record, as a
      recorded instrument table holds them (those it was not given empty, `InstLifePhase`
      "1": listed);
    - `balance`, `start_datetime`, `end_datetime`, `result_file`, `draw_line`;
    - `data_dfs`: one table per instrument with quotes, in time order, with the depth
      market-data fields, `datetime` (the time point) and `ctp_datetime` (the quote's own
      moment, the same unless the table brought its own);
    - `union_time`: the table of the common time points (column `datetime`);
    - `quote_dfs`: per table of `data_dfs`, a one-pass iterator of row dicts, one per time
      point of `union_time`; a row is blank (every field None, InstrumentID included)
      where the instrument has no quote at that point.
    """

    def __init__(self, data_dir=None, *, symbols=None, balance=1_000_000.0,
                 start_datetime=None, end_datetime=None, result_file=".", draw_line=False,
                 symbol_infos=None, quotes=None):
        start = loading.as_datetime(start_datetime)
        end = loading.as_datetime(end_datetime)
        self.symbol_infos, self.data_dfs = loading.load(data_dir, symbols, symbol_infos, quotes,
                                                        start, end)
        self.balance = balance
        self.union_time, gaps = alignment.time_axis(self.data_dfs)
        self.quote_dfs = [alignment.aligned_rows(frame, before, after)
                          for frame, (before, after) in zip(self.data_dfs, gaps)]
        times = self.union_time[loading.TIME]
        if len(times):
            start = _earliest_moment(times[0], self.data_dfs) if start is None else start
            end = times[-1] if end is None else end
        self.start_datetime, self.end_datetime = start, end
        self.result_file = os.fspath(result_file)
        os.makedirs(self.result_file, exist_ok=True)
        self.draw_line = draw_line
        # Where each trading day begins, to mark the days on the equity curve's axis.
        self.day_starts = drawing.day_starts(self.data_dfs)
        # Chart points (date-time, balance, starting balance, risk ratio) and, when the
        # report is handed over, its table.
        self.draw_points = []
        self.report = None

    def push_draw_data(self, current_datetime=None, current_balance=None, pre_balance=None,
                       current_risk_ratio=None):
        """Takes one chart point; four empty values mark the end of the replay, when the
        equity curve is drawn."""
        point = (current_datetime, current_balance, pre_balance, current_risk_ratio)
        if any(value is not None and not _empty_text(value) for value in point):
            self.draw_points.append(point)
        elif self.draw_line and self.draw_points:
            # The report follows this call: a picture that fails must not cost it.
            try:
                drawing.draw_equity_curve(self.draw_points, self.result_file,
                                          self.day_starts)
            except Exception as error:  # noqa: BLE001
                print(f"权益曲线图绘制失败: {error!r}")

    def calculate_risk_metrics(self, datas: pl.DataFrame):
        """Further report keys for the report table: returns, drawdown, Sharpe ratio."""
        return metrics.risk_metrics(datas, self.start_datetime, self.end_datetime)

    def finish_backtest(self, datas: pl.DataFrame):
        """Keeps the report table as `report`."""
        self.report = datas


def _earliest_moment(first_time, frames):
    """The earliest moment the first replayed quotes carry: the first time point, or the own
    moment of a table's first quote before it. The report counts its rows by their quote's
    own moment, so a default start past that moment would leave a fill on the first quotes out
    of it. Only the first quotes count: a stray moment further down a table must not stretch the
    window, and with it the yearly rates, back to its date."""
    # A table without rows has no first quote, and a first quote may carry no moment of its own.
    own_moments = [loading.as_datetime(frame[loading.QUOTE_TIME][0]) for frame in frames
                   if frame.height]
    return min([first_time, *(moment for moment in own_moments if moment is not None)])


def _empty_text(value):
    return isinstance(value, str) and not value
