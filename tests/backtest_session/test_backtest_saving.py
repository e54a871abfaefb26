"""The backtest's save thread: order.csv rewritten after each fill, the order table on an empty
book, and a file that cannot be written logged while the thread goes on."""

import os
import time
from datetime import timedelta

import polars as pl

from session_kit import T0, Engine, order, row


def fill_each_quote(r, offsets):
    def strategy(quote):
        answer = r.request("insert_order", **order(quote, "Buy", offsets.pop(0)))
        assert isinstance(answer, dict), answer
    r.quotes(strategy)


def wait_for(cond, timeout=5.0):
    end = time.monotonic() + timeout
    while not cond():
        assert time.monotonic() < end
        time.sleep(0.005)


def test_the_order_file_holds_every_fill_without_its_trades(run):
    rows = [row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i) for i in range(3)]
    r = run(Engine([rows]))
    fill_each_quote(r, ["Open"] * 3)
    path = f"{r.api._logfile}/order.csv"
    wait_for(lambda: os.path.exists(path) and pl.read_csv(path).height == 3)
    table = pl.read_csv(path)
    assert "trades_list" not in table.columns
    assert table["LimitPrice"].to_list() == [3500.0, 3501.0, 3502.0]
    assert not os.path.exists(f"{r.api._logfile}/trade.csv")


def test_an_order_signal_on_an_empty_book_empties_the_table_only(run):
    r = run(Engine([]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    path = f"{r.api._logfile}/order.csv"
    with open(path, "w") as f:
        f.write("kept\n")
    for signal in ("trade", "Order", "order "):
        r.api._save_data_queue.put(signal)  # ignored
    r.api._save_data_queue.put("order")
    wait_for(lambda: r.api._save_data_queue.empty() and r.api._OrderData.columns)
    assert r.api._OrderData.height == 0 and "order_id" in r.api._OrderData.columns
    assert open(path).read() == "kept\n"


def test_a_file_that_cannot_be_written_is_logged_and_the_thread_goes_on(run, capsys):
    rows = [row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i) for i in range(2)]
    r = run(Engine([rows]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    path = f"{r.api._logfile}/order.csv"
    os.mkdir(path)  # a folder where the file goes

    def strategy(quote):
        if quote["LastPrice"] == 3500.0:
            assert isinstance(r.request("insert_order", **order(quote, "Buy", "Open")), dict)
            wait_for(lambda: "保存文件失败" in capsys.readouterr().out)
            os.rmdir(path)
        else:
            assert isinstance(r.request("insert_order", **order(quote, "Buy", "Open")), dict)

    r.quotes(strategy)
    wait_for(lambda: os.path.isfile(path) and pl.read_csv(path).height == 2)
    assert r.api.savedata.is_alive()
