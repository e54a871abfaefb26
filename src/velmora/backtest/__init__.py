"""The backtest engine: recorded quotes, instrument information and report settings for
a backtest session, and the risk figures and equity curve of its results."""

from .engine import BackTest

__all__ = ["BackTest"]
