"""The lookups, the sorts and the save thread on a live session: the operations over the loaded
books, the request channel serving them by name, and the save thread on its channel."""

import os
import time

import pytest

from velmora import linkwell
from velmora.demo import account

from books_helpers import log_text, wait_for

FILLED = "1_5_     1"  # rb2601, two trades


@pytest.fixture
def started(session, exchange):
    """A session that has loaded the demo account and finished its start-up."""
    account.load(exchange, "u1")
    api = session(Subscribequeue=linkwell.ThreadChan())
    assert api._Notify["ans_queue"].get(timeout=20.0) is True
    return api


def test_lookups_read_the_loaded_books(started):
    api = started
    orders, trades = api._OrderDict, api._TradeDict
    assert api.get_symbol_order("rb2601") == [orders[FILLED]]
    assert [o["OrderRef"] for o in api.get_symbol_order(OrderStatus="Alive")] == ["     6"]
    assert len(api.get_symbol_order("", "Finished", "Open", "Buy")) == 4
    assert api.get_id_order("", FILLED) == orders[FILLED]
    assert api.get_id_order(InstrumentID="m2605", order_id="") == [orders["1_5_     2"]]
    mine = api.get_trade_of_order(FILLED)
    assert mine == orders[FILLED]["trades_list"] and [t["TradeID"] for t in mine] == [
        "      202", "      203"]
    assert api.get_order_of_trade(mine[1]["trade_id"]) == orders[FILLED]
    assert api.get_symbol_trade("rb2601") == mine and len(api.get_symbol_trade()) == len(trades)
    with pytest.raises(TypeError):
        api.get_id_order("rb2601")
    details = api.sort_by_datetime_and_tradeid(list(api._PositionDetailDict.values()), "pos")
    assert details[0]["OpenDate"] < details[-1]["OpenDate"]
    legs = api.sort_by_datetime_and_tradeid(list(api._PositionCombineDetailDict.values()),
                                            "pos_combin")
    assert [c["LegID"] for c in legs] == [0, 1]


def test_the_request_channel_serves_the_lookups_by_name(started):
    api = started
    answers = api._Notify["ans_queue"]
    asks = [
        ({"reqfuncname": "get_symbol_order", "InstrumentID": "rb2601", "OrderStatus": "",
          "CombOffsetFlag": "", "Direction": "", "OrderMemo": ""}, [api._OrderDict[FILLED]]),
        ({"reqfuncname": "get_id_order", "InstrumentID": "", "order_id": FILLED,
          "OrderMemo": ""}, api._OrderDict[FILLED]),
        ({"reqfuncname": "get_symbol_trade", "InstrumentID": "rb2601"},
         api.get_trade_of_order(FILLED)),
        ({"reqfuncname": "get_trade_of_order", "order_id": FILLED},
         api.get_trade_of_order(FILLED)),
    ]
    for n, (request, want) in enumerate(asks):
        api._Reqqueue.put(dict(request, ReqID=n))
        assert answers.get(timeout=2.0) == {n: want, "return": True}


def test_save_thread_rewrites_the_files_on_its_signals(started):
    api = started
    folder = api._logfile
    for name in ("trade.csv", "order.csv"):
        os.remove(os.path.join(folder, name))
    api._save_data_queue.put("trade")
    detail_file = os.path.join(folder, "positiondetailtrade.csv")
    assert wait_for(lambda: os.path.exists(os.path.join(folder, "positioncombinetrade.csv")))
    with open(detail_file, encoding="utf-8") as f:
        assert len(f.read().splitlines()) == len(api._PositionDetailDict) + 1
    with open(os.path.join(folder, "trade.csv"), encoding="utf-8") as f:
        assert len(f.read().splitlines()) == len(api._TradeDict) + 1
    assert api._TradeData.height == len(api._TradeDict)
    api._save_data_queue.put("order")
    assert wait_for(lambda: os.path.exists(os.path.join(folder, "order.csv")))
    assert "trades_list" in api._OrderData.columns

    # A file that cannot be written is logged; the thread goes on.
    os.remove(os.path.join(folder, "trade.csv"))
    os.mkdir(os.path.join(folder, "trade.csv"))
    os.remove(detail_file)
    api._save_data_queue.put("trade")
    assert wait_for(lambda: os.path.exists(detail_file))
    assert wait_for(lambda: "/trade.csv,错误原因:" in log_text(api))
    assert " -保存文件失败:" + folder in log_text(api)
    assert api.savedata.is_alive()

    # "exception" ends it: a signal behind it is never handled.
    os.remove(detail_file)
    api._save_data_queue.put("exception")
    api._save_data_queue.put("trade")
    assert wait_for(lambda: not api.savedata.is_alive())
    time.sleep(0.05)
    assert not os.path.exists(detail_file)


def test_release_returns_once_the_pending_saves_are_written(started):
    api = started
    folder = api._logfile
    names = ("trade.csv", "order.csv", "positiondetailtrade.csv")
    for name in names:
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    for signal in ("order", "trade", "order", "trade"):
        api._save_data_queue.put(signal)
    api.Release()
    assert not api.savedata.is_alive()
    books = {"trade.csv": api._TradeDict, "order.csv": api._OrderDict,
             "positiondetailtrade.csv": api._PositionDetailDict}
    for name in names:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            assert len(f.read().splitlines()) == len(books[name]) + 1, name


def test_save_bursts_are_bounded_and_the_stop_writes_the_last(started, monkeypatch):
    from velmora.libs import _coretest
    monkeypatch.setattr(_coretest.settings, "book_save_interval", 60.0)
    api = started
    order_file = os.path.join(api._logfile, "order.csv")
    os.remove(order_file)
    # The first burst is written at once.
    api._save_data_queue.put("order")
    assert wait_for(lambda: os.path.exists(order_file))
    with open(order_file, encoding="utf-8") as f:
        first = f.read()
    # The next one, within the interval, waits for the rest of it.
    os.remove(order_file)
    for _ in range(3):
        api._save_data_queue.put("order")
    assert not wait_for(lambda: os.path.exists(order_file), timeout=0.2)
    # The stop item does not wait: what came before it is written, as a first save would.
    api._save_data_queue.put("exception")
    assert wait_for(lambda: not api.savedata.is_alive())
    with open(order_file, encoding="utf-8") as f:
        assert f.read() == first


def test_position_answers_after_the_login_rewrite_their_file_once_a_burst(quiet, monkeypatch):
    from velmora.libs import _coretest
    from books_helpers import answer, csv_text, record
    pos = "CThostFtdcInvestorPositionField"
    quiet._is_login = True
    answer(quiet, "OnRspQryInvestorPosition", [record(pos, InstrumentID="rb2603", PosiDirection="2",
                                                      PositionDate="1", Position=1)])
    assert wait_for(lambda: len(csv_text(quiet, "positions.csv").splitlines()) == 2)
    monkeypatch.setattr(_coretest.settings, "book_save_interval", 60.0)
    # A burst of answers within the interval: the file waits for its end.
    for n, ins in enumerate(["m2605", "au2606"]):
        answer(quiet, "OnRspQryInvestorPosition", [record(
            pos, InstrumentID=ins, PosiDirection="2", PositionDate="1", Position=2)], n=901 + n)
    assert len(quiet._PositionDict) == 3
    assert not wait_for(lambda: len(csv_text(quiet, "positions.csv").splitlines()) > 2,
                        timeout=0.2)
    quiet._save_data_queue.put("exception")
    assert wait_for(lambda: not quiet.savedata.is_alive())
    text = csv_text(quiet, "positions.csv")
    assert len(text.splitlines()) == 4
    assert text == quiet._PositionData.write_csv(null_value="")
