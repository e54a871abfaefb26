"""The save signals over a fixture ledger, as the save thread handles them: the four book files
and their table mirrors, de-duplicated and ordered, headers alone for empty books, and failures
logged while the other files are still written."""

import csv
import os

import pytest

from velmora.libs import _coretest

from lookups_helpers import books, order, trade



def read(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def column(rows, name):
    at = rows[0].index(name)
    return [r[at] for r in rows[1:]]


def detail(tid, day="20261212", direction="0", ins="rb2601"):
    return dict(InstrumentID=ins, TradeID=tid, OpenDate=day, Direction=direction, Volume=1)


def combine(tid, com, direction="0", day="20261211"):
    return dict(CombInstrumentID="SP m2601&m2605", TradeID=tid, ComTradeID=com, OpenDate=day,
                Direction=direction, InstrumentID="m2601")


def test_trade_signal_writes_the_three_trade_side_files(tmp_path):
    b = books(
        trades=[trade("   12", "1", 1, 100.0, time="10:00:00"),
                trade("    3", "1", 1, 101.0, time="09:00:00", trade_id="first"),
                trade("    3", "2", 1, 102.0, time="09:00:00", trade_id="second"),  # same fill
                trade("    3", "3", 1, 103.0, time="09:00:00", direction="1"),
                trade("    7", "4", 1, 104.0, date="20261211", time="")],
        details=[detail("  12"), detail("   3"), detail("   5", direction="1"),
                 detail("99", day="20261210")],
        combines=[combine("  8", "  2", "1"), combine("  8", " 10", "0"), combine("  8", "  2", "0"),
                  combine(" 1", " 99")])
    assert b.save(str(tmp_path), "trade") == []
    trades = read(tmp_path, "trade.csv")
    assert trades[0] == list(b.trades()["first"])  # the trade record's keys, in order
    # One row per fill, the later record of two; by date and time.
    assert column(trades, "trade_id") == ["SHFE_4_    7", "second", "SHFE_3_    3",
                                          "SHFE_1_   12"]
    assert column(trades, "Price") == ["104.0", "102.0", "103.0", "100.0"]
    assert len(b.trades()) == 5
    assert [t["trade_id"] for t in b.mirror("TradeData")] == column(trades, "trade_id")
    # Details by open day, then trade id and direction as numbers.
    details = read(tmp_path, "positiondetailtrade.csv")
    assert column(details, "TradeID") == ["99", "   3", "   5", "  12"]
    assert [d["TradeID"] for d in b.mirror("PositionDetailData")] == column(details, "TradeID")
    combines = read(tmp_path, "positioncombinetrade.csv")
    assert [(t, c, d) for t, c, d in zip(column(combines, "TradeID"),
                                         column(combines, "ComTradeID"),
                                         column(combines, "Direction"))] == [
        (" 1", " 99", "0"), ("  8", "  2", "0"), ("  8", "  2", "1"), ("  8", " 10", "0")]
    assert len(b.mirror("PositionCombineDetailData")) == 4
    assert not os.path.exists(tmp_path / "order.csv")


def test_order_signal_writes_the_orders_in_book_order_without_their_trades(tmp_path):
    filled = order("o2", sys_id="1", traded=1, trades_list=[trade("1", "1", 1)], trade_price=100.0)
    b = books([order("o3", InsertTime="10:00:00"), filled, order("o1", InsertTime="09:00:00")])
    assert b.save(str(tmp_path), "order") == []
    rows = read(tmp_path, "order.csv")
    assert "trades_list" not in rows[0] and rows[0][-2:] == ["order_id", "trade_price"]
    assert column(rows, "order_id") == ["o3", "o2", "o1"]
    assert column(rows, "trade_price") == ["", "100.0", ""]  # a key an order lacks: empty
    mirror = b.mirror("OrderData")
    assert [o["order_id"] for o in mirror] == ["o3", "o2", "o1"]
    assert mirror[1]["trades_list"][0]["TradeID"] == "1"
    assert not os.path.exists(tmp_path / "trade.csv")


def test_the_order_file_shows_a_groups_columns_while_some_order_holds_it(tmp_path):
    """The fill price shows once an order traded; a backtest's outcome (win, profit) only while
    some order holds one, as the file of a first save would."""
    b = books([order("o1"), order("o2")])

    def saved():
        assert b.save(str(tmp_path), "order") == []
        return read(tmp_path, "order.csv")

    assert saved()[0][-1] == "order_id"
    b.update_order("o2", dict(trade_price=100.0))
    assert saved()[0][-2:] == ["order_id", "trade_price"]
    b.update_order("o1", dict(win=1, profit=5.0))
    rows = saved()
    assert rows[0][-4:] == ["order_id", "trade_price", "win", "profit"]
    assert [r[-3:] for r in rows[1:]] == [["", "1", "5.0"], ["100.0", "", ""]]
    b.set_orders({"o2": b.orders()["o2"], "o3": order("o3")})
    assert saved()[0][-2:] == ["order_id", "trade_price"]


@pytest.mark.parametrize("signal, files", [
    ("trade", ["trade.csv", "positiondetailtrade.csv", "positioncombinetrade.csv"]),
    ("order", ["order.csv"]),
])
def test_an_empty_book_leaves_a_header_and_no_earlier_rows(tmp_path, signal, files):
    for name in files:
        (tmp_path / name).write_text("TradeID\nyesterday\n", encoding="utf-8")
    assert books().save(str(tmp_path), signal) == []
    for name in files:
        rows = read(tmp_path, name)
        assert len(rows) == 1 and len(rows[0]) > 10, name


def test_other_items_write_nothing(tmp_path):
    b = books([order("o")], [trade("1", "1", 1)], details=[detail("1")])
    for item in ["Trade", "orders", "", "exception"]:
        assert b.save(str(tmp_path), item) == []
    assert os.listdir(tmp_path) == []
    assert b.mirror("OrderData") == [] and b.mirror("TradeData") == []


def test_a_file_that_fails_is_logged_and_the_others_are_written(tmp_path):
    (tmp_path / "trade.csv").mkdir()  # cannot be replaced by a file
    b = books(trades=[trade("1", "1", 1)], details=[detail("1")], combines=[combine("1", "1")])
    (logged,) = b.save(str(tmp_path), "trade")
    assert " -保存文件失败:" + str(tmp_path / "trade.csv") in logged and logged.endswith("\n")
    assert len(read(tmp_path, "positiondetailtrade.csv")) == 2
    assert len(read(tmp_path, "positioncombinetrade.csv")) == 2


def test_trades_whose_time_does_not_read_leave_the_trade_file_as_it_was(tmp_path):
    (tmp_path / "trade.csv").write_text("earlier\n", encoding="utf-8")
    b = books(trades=[trade("1", "1", 1), trade("2", "1", 1, date="2026-12-12")],
              details=[detail("1")])
    (logged,) = b.save(str(tmp_path), "trade")
    assert "time data '2026-12-12 09:30:00' does not match format" in logged
    assert (tmp_path / "trade.csv").read_text(encoding="utf-8") == "earlier\n"
    assert b.mirror("TradeData") == []
    assert len(read(tmp_path, "positiondetailtrade.csv")) == 2


def saved_texts(b, folder):
    os.makedirs(folder, exist_ok=True)
    assert b.save(str(folder), "order") == [] and b.save(str(folder), "trade") == []
    return {name: (folder / name).read_text(encoding="utf-8")
            for name in ("order.csv", "trade.csv")}


def test_saves_one_after_another_write_what_a_first_save_writes(tmp_path):
    """The thread keeps each file's rows and text between saves and makes again only what
    changed: after every kind of change, the files are those of a ledger saved for the first
    time with the same books."""
    b = books([order("o1", status="3"), order("o2", InsertTime="09:00:00")],
              [trade("1", "1", 1, time="09:30:00"), trade("2", "2", 1, time="10:00:00")])
    saved_texts(b, tmp_path / "kept")
    steps = [
        ("an order changes",
         lambda: b.update_order("o1", dict(OrderStatus="0", VolumeTraded=1))),
        ("two orders change", lambda: (b.update_order("o2", dict(OrderStatus="5")),
                                       b.update_order("o1", dict(OrderStatus="1")))),
        ("an order takes its trades", lambda: b.attach_trades("o1")),
        ("the order book is replaced", lambda: b.set_orders(
            {o["order_id"]: o for o in [*b.orders().values(), order("o3", status="a")]})),
        ("a later trade comes",
         lambda: b.set_trade("SHFE_3_3", trade("3", "3", 2, time="11:00:00"))),
        ("an earlier trade comes",
         lambda: b.set_trade("SHFE_4_4", trade("4", "4", 1, time="09:00:00"))),
        ("a trade is replaced",
         lambda: b.set_trade("SHFE_2_2", trade("2", "2", 1, 99.0, time="10:00:00"))),
        ("a fill comes under a second key", lambda: b.set_trade(
            "again", trade("1", "1", 1, 101.0, time="09:30:00", trade_id="again"))),
        ("nothing changes", lambda: None),
    ]
    for n, (what, change) in enumerate(steps):
        change()
        kept = saved_texts(b, tmp_path / "kept")
        first = saved_texts(books(list(b.orders().values()), list(b.trades().values())),
                            tmp_path / f"first{n}")
        assert kept == first, what
    assert len(b.mirror("OrderData")) == 3 and len(b.mirror("TradeData")) == 4
