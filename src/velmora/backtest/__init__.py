"""The backtest engine: recorded quotes, instrument information and report settings for
a backtest session, the risk figures and equity curve of its results, and the end of a finished
backtest session (end_backtest)."""

from .engine import BackTest
from .session_end import end_backtest

__all__ = ["BackTest", "end_backtest"]
