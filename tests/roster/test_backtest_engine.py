"""The backtest engine object imports and holds what it is given."""
from velmora.backtest import BackTest


def test_engine_holds_its_data():
    infos = {"rb2601": {"VolumeMultiple": 10, "PriceTick": 1.0}}
    engine = BackTest(symbol_infos=infos, balance=1_000_000.0, result_file="/tmp", draw_line=True)
    # Each instrument as given, with the fields of an instrument record it was not given.
    assert engine.symbol_infos["rb2601"].items() >= infos["rb2601"].items()
    assert engine.symbol_infos["rb2601"]["InstLifePhase"] == "1" and engine.balance == 1_000_000.0
    assert engine.result_file == "/tmp" and engine.draw_line is True
    assert BackTest().quote_dfs == [] and BackTest().data_dfs is not BackTest().data_dfs
