"""Funds answers: the funds record, the valuation of held details and the start-up completion."""

import math

import pytest

from books_helpers import answer, events, log_text, record, send_waiting, startup_answer


def funds(currency="CNY", **kw):
    base = dict(PreBalance=1000.0, Deposit=50.0, Withdraw=20.0, Balance=2000.0,
                CurrMargin=500.0, CurrencyID=currency, TradingDay="20261212")
    base.update(kw)
    return record("CThostFtdcTradingAccountField", **base)


def test_the_start_up_chains_funds_answer_completes_the_start_up(quiet, capsys):
    # A funds answer of no start-up chain (a caller's own, a lost connection's) books the funds
    # and completes nothing.
    answer(quiet, "OnRspQryTradingAccount", [funds(Balance=500.0)])
    assert quiet._AccountDict["Balance"] == 500.0 and quiet._is_login is False
    assert events(quiet) == [] and quiet._Notify["ans_queue"].empty()
    startup_answer(quiet, "OnRspQryTradingAccount", [funds()])
    acc = quiet._AccountDict
    assert acc["static_balance"] == 1030.0 and acc["risk_ratio"] == 0.25
    assert acc["float_profit"] == 0.0
    keys = list(acc)
    assert keys[-4:] == ["static_balance", "local_timestamp", "risk_ratio", "float_profit"]
    assert quiet._is_login is True
    (event,) = events(quiet)
    assert event == {"account": acc, "return": True}
    assert quiet._Notify["ans_queue"].get(timeout=1.0) is True
    assert quiet._AccountData.to_dicts() == [acc]
    out = capsys.readouterr().out
    assert "\r" in out and " -初始化完成\n" in out
    assert " -查询账户资金成功" in log_text(quiet)
    # Logged in: a later answer pushes the funds only.
    answer(quiet, "OnRspQryTradingAccount", [funds(Balance=4000.0)])
    (event,) = events(quiet)
    assert event["account"]["risk_ratio"] == 0.125
    assert quiet._Notify["ans_queue"].empty()
    assert log_text(quiet).count("初始化完成") == 1


@pytest.mark.parametrize("currencies, kept", [
    (["CNY", "USD"], 2000.0),
    (["USD", "CNY"], 2000.0),
    (["USD"], 300.0),
])
def test_funds_in_several_currencies_keep_the_yuan_record(quiet, currencies, kept):
    recs = [funds(c, Balance=2000.0 if c == "CNY" else 300.0) for c in currencies]
    answer(quiet, "OnRspQryTradingAccount", recs)
    assert quiet._AccountDict["Balance"] == kept


def test_a_waiting_caller_gets_the_funds_record_a_silent_refresh_nothing(quiet):
    from velmora.libs._coretest import books as hooks
    startup_answer(quiet, "OnRspQryTradingAccount", [funds()])  # start-up complete
    n = send_waiting(quiet, "ReqQryTradingAccount", {})
    answer(quiet, "OnRspQryTradingAccount", [funds(Balance=1000.0)], n=n)
    got = hooks.take_result(quiet, n, 1.0)
    assert got == quiet._AccountDict and got["risk_ratio"] == 0.5
    n = send_waiting(quiet, "ReqQryTradingAccount", {"no_back": True})
    answer(quiet, "OnRspQryTradingAccount", [funds()], n=n)
    assert hooks.take_result(quiet, n, 0.05) is None


def test_zero_balance_gives_zero_risk_ratio(quiet):
    answer(quiet, "OnRspQryTradingAccount", [funds(Balance=0.0)])
    assert quiet._AccountDict["risk_ratio"] == 0.0


def detail(direction, volume=2, open_date="20261201", ins="rb2601", trade_id="1"):
    return dict(InstrumentID=ins, Direction=direction, Volume=volume, OpenPrice=3500.0,
                OpenDate=open_date, TradeID=trade_id, SettlementPrice=3510.0,
                LastSettlementPrice=3490.0)


@pytest.mark.parametrize("quote, direction, open_date, by_trade, by_date", [
    ({"LastPrice": 3520.0}, "0", "20261201", 400.0, 600.0),
    ({"LastPrice": 3520.0}, "1", "20261201", -400.0, -600.0),
    ({"LastPrice": 3520.0}, "0", "20261212", 400.0, 400.0),     # opened today
    ({"LastPrice": 3600.0}, "0", "20261201", 200.0, 400.0),     # above the limit: settlement
    ({"LastPrice": math.nan}, "0", "20261201", 200.0, 400.0),
    ({"LastPrice": 3550.0}, "0", "20261201", 1000.0, 1200.0),   # exactly the upper limit
    (None, "0", "20261201", 200.0, 400.0),                      # no quote
])
def test_start_up_values_the_held_details(quiet, quote, direction, open_date, by_trade, by_date):
    quiet._ProductPropertyDict = {"rb2601": {"InstrumentID": "rb2601", "VolumeMultiple": 10},
                                  "io2601-C-4000": {"InstrumentID": "io2601-C-4000",
                                                    "VolumeMultiple": 100, "OptionsType": "1"}}
    quiet.TradingDay = "20261212"
    if quote:
        quiet._Quote = {"rb2601": dict(quote, LowerLimitPrice=3450.0, UpperLimitPrice=3550.0)}
    option = dict(detail("0", volume=1, ins="io2601-C-4000", trade_id="2"), OpenPrice=50.0,
                  SettlementPrice=60.0)
    closed = detail(direction, volume=0, trade_id="3")
    quiet._PositionDetailDict = {"a": detail(direction, open_date=open_date), "b": option,
                                 "c": closed}
    answer(quiet, "OnRspQryTradingAccount", [funds()])
    book = quiet._PositionDetailDict
    assert (book["a"]["PositionProfitByTrade"], book["a"]["PositionProfitByDate"]) == (
        by_trade, by_date)
    assert book["b"]["PositionProfitByTrade"] == 0.0  # an option keeps its own
    assert book["c"]["PositionProfitByTrade"] == 0.0  # a closed detail counts for nothing
    assert quiet._AccountDict["float_profit"] == by_trade + 1000.0
