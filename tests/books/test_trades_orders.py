"""Trade and order query answers: keys, fill prices, tables, files and events."""

import pytest

from books_helpers import answer, csv_text, events, record, wait_for


def trade(tid, sys_id, volume, price, date="20261212", time="09:30:00", ins="rb2601", **kw):
    return record("CThostFtdcTradeField", ExchangeID=kw.pop("ExchangeID", "SHFE"),
                  OrderSysID=sys_id, TradeID=tid, InstrumentID=ins, Volume=volume,
                  Price=price, TradeDate=date, TradeTime=time, **kw)


def order(ref, sys_id, traded, status="0", ins="rb2601", exchange="SHFE"):
    return record("CThostFtdcOrderField", FrontID=3, SessionID=77, OrderRef=ref,
                  OrderSysID=sys_id, ExchangeID=exchange, InstrumentID=ins,
                  VolumeTraded=traded, OrderStatus=status)


def test_trades_are_keyed_typed_stamped_and_written_in_time_order(quiet):
    answer(quiet, "OnRspQryTrade", [
        trade("      12", "     100", 2, 100.0, time="10:00:00"),
        trade("      11", "     100", 3, 101.0, time="09:00:00", TradeType="\0"),
        trade("       9", "     200", 1, 99.0, date="20261211", time="14:59:00",
              TradeType="2"),
    ])
    book = quiet._TradeDict
    assert list(book) == ["SHFE_     100_      12", "SHFE_     100_      11",
                          "SHFE_     200_       9"]
    first = book["SHFE_     100_      12"]
    assert list(first)[-2:] == ["trade_id", "FrontID_SessionID"]
    assert first["FrontID_SessionID"] == "vmtrd_vmtrd"
    assert book["SHFE_     100_      11"]["TradeType"] == "0"
    assert book["SHFE_     200_       9"]["TradeType"] == "2"
    # Table and file in time order, trades of the earlier day first.
    assert quiet._TradeData["TradeID"].to_list() == ["       9", "      11", "      12"]
    lines = csv_text(quiet, "trade.csv").splitlines()
    assert [line.split(",")[lines[0].split(",").index("trade_id")] for line in lines[1:]] == [
        "SHFE_     200_       9", "SHFE_     100_      11", "SHFE_     100_      12"]
    (event,) = events(quiet)
    assert event["return"] is True and list(event["trade"]) == list(book)


def test_a_trade_answered_again_is_updated_in_place(quiet):
    answer(quiet, "OnRspQryTrade", [trade("1", "5", 1, 10.0), trade("2", "5", 1, 11.0)])
    answer(quiet, "OnRspQryTrade", [trade("1", "5", 1, 12.5)])
    assert list(quiet._TradeDict) == ["SHFE_5_1", "SHFE_5_2"]
    assert quiet._TradeDict["SHFE_5_1"]["Price"] == 12.5


def test_orders_loaded_before_their_trades_get_their_fill_price_with_the_trades(quiet):
    answer(quiet, "OnRspQryOrder", [order("     1", "A1", 5), order("2", "A2", 0, status="3"),
                                    order("3", "A3", 1, status="a")])
    book = quiet._OrderDict
    assert list(book) == ["3_77_     1", "3_77_2", "3_77_3"]
    assert book["3_77_     1"]["trades_list"] == [] and "trade_price" not in book["3_77_     1"]
    assert "trades_list" not in book["3_77_3"]
    assert "trade_price" not in csv_text(quiet, "order.csv").splitlines()[0]
    answer(quiet, "OnRspQryTrade", [trade("t1", "A1", 2, 100.0), trade("t2", "A1", 3, 101.0),
                                    trade("t3", "A9", 1, 50.0)])
    filled = quiet._OrderDict["3_77_     1"]
    assert filled["trade_price"] == pytest.approx(100.6)
    assert [t["TradeID"] for t in filled["trades_list"]] == ["t1", "t2"]
    assert list(filled).index("trades_list") == list(filled).index("order_id") + 1
    assert "trade_price" not in quiet._OrderDict["3_77_2"]
    header = csv_text(quiet, "order.csv").splitlines()[0].split(",")
    assert "trade_price" in header and "trades_list" not in header
    assert "trades_list" in quiet._OrderData.columns


def test_spread_fill_price_is_first_leg_less_second_leg(quiet):
    answer(quiet, "OnRspQryTrade", [
        trade("1", "S1", 2, 50.0, ins="a2601", ExchangeID="DCE"),
        trade("2", "S1", 2, 40.0, ins="a2605", ExchangeID="DCE")])
    answer(quiet, "OnRspQryOrder", [order("8", "S1", 2, ins="SP a2601&a2605", exchange="DCE")])
    assert quiet._OrderDict["3_77_8"]["trade_price"] == 10.0


def test_trades_that_do_not_add_up_give_no_fill_price(quiet):
    answer(quiet, "OnRspQryTrade", [trade("1", "B1", 2, 100.0)])
    answer(quiet, "OnRspQryOrder", [order("9", "B1", 5)])
    assert quiet._OrderDict["3_77_9"]["trades_list"] == []
    assert "trade_price" not in quiet._OrderDict["3_77_9"]


def test_order_event_carries_the_whole_book(quiet):
    answer(quiet, "OnRspQryOrder", [order("1", "A1", 0, status="3")])
    answer(quiet, "OnRspQryOrder", [order("2", "A2", 0, status="3")])
    first, second = events(quiet)
    assert list(first["order"]) == ["3_77_1"]
    assert list(second["order"]) == ["3_77_1", "3_77_2"]


@pytest.mark.parametrize("callback, name", [
    ("OnRspQryOrder", "order.csv"),
    ("OnRspQryTrade", "trade.csv"),
    ("OnRspQryInvestorPosition", "positions.csv"),
    ("OnRspQryInvestorPositionDetail", "positiondetail.csv"),
    ("OnRspQryInvestorPositionCombineDetail", "positioncombine.csv"),
])
def test_an_empty_book_writes_a_header_only_file_over_yesterdays(quiet, callback, name):
    import os
    path = os.path.join(quiet._logfile, name)
    with open(path, "w") as f:
        f.write("InstrumentID\nyesterday\n")
    quiet._is_login = True  # no start-up follow-ups after the details
    answer(quiet, callback, [])
    # Logged in, the positions file is the save thread's to write.
    assert wait_for(lambda: len(csv_text(quiet, name).splitlines()) == 1)
    lines = csv_text(quiet, name).splitlines()
    assert len(lines) == 1 and "InstrumentID" in lines[0].split(",")
    assert [e for e in events(quiet) if "order" in e or "trade" in e] == []
