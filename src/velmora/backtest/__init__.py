"""The backtest engine."""


class BackTest:
    """The engine of a backtest, handed to TraderBackTestApi and MdBackTestApi as `backtest`.

    It holds the instrument information (`symbol_infos`: InstrumentID -> instrument fields),
    the starting funds (`balance`), the recorded quotes (`data_dfs`, one table per instrument,
    and `quote_dfs`, one row sequence per instrument aligned on the common time axis
    `union_time`), the report window (`start_datetime`, `end_datetime`), the folder the
    report is written to (`result_file`) and whether points are drawn (`draw_line`).
    """

    def __init__(self, symbol_infos=None, balance=0.0, data_dfs=None, quote_dfs=None,
                 union_time=None, start_datetime=None, end_datetime=None, result_file="",
                 draw_line=False):
        self.symbol_infos = {} if symbol_infos is None else symbol_infos
        self.balance = balance
        self.data_dfs = [] if data_dfs is None else data_dfs
        self.quote_dfs = [] if quote_dfs is None else quote_dfs
        self.union_time = union_time
        self.start_datetime = start_datetime
        self.end_datetime = end_datetime
        self.result_file = result_file
        self.draw_line = draw_line
