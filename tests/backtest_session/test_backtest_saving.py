"""The backtest's save thread: order.csv rewritten after each fill, the order table on an empty
book, a file that cannot be written logged while the thread goes on, the files of one backtest
its own while it runs and the next one's once it has ended, and what a killed write left
removed."""

import os
import subprocess
import sys
from datetime import timedelta

import polars as pl

from live_session import wait_for
from session_kit import T0, Engine, log_text, order, row
from velmora.backtest import end_backtest


def fill_each_quote(r, offsets):
    def strategy(quote):
        answer = r.request("insert_order", **order(quote, "Buy", offsets.pop(0)))
        assert isinstance(answer, dict), answer
    r.quotes(strategy)


def test_the_order_file_holds_every_fill_without_its_trades(run):
    rows = [row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i) for i in range(3)]
    r = run(Engine([rows]))
    fill_each_quote(r, ["Open"] * 3)
    path = f"{r.api._logfile}/order.csv"
    assert wait_for(lambda: os.path.exists(path) and pl.read_csv(path).height == 3)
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
    assert wait_for(lambda: r.api._save_data_queue.empty() and r.api._OrderData.columns)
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
            assert wait_for(lambda: "保存文件失败" in capsys.readouterr().out)
            os.rmdir(path)
        else:
            assert isinstance(r.request("insert_order", **order(quote, "Buy", "Open")), dict)

    r.quotes(strategy)
    assert wait_for(lambda: os.path.isfile(path) and pl.read_csv(path).height == 2)
    assert r.api.savedata.is_alive()


def test_two_backtests_on_one_folder_write_their_own_order_files(run, tmp_path):
    # The first one's replay is over, but it was not ended: it still fills and writes orders.
    runs = []
    for k in range(2):
        runs.append(run(Engine([[row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i + 100.0 * k)
                                 for i in range(2)]])))
        fill_each_quote(runs[-1], ["Open"] * 2)
    folder = runs[0].api._logfile
    assert runs[1].api._logfile == folder
    paths = [f"{folder}/order.csv", f"{folder}/order_2.csv"]
    assert wait_for(lambda: all(os.path.exists(p) and pl.read_csv(p).height == 2 for p in paths))
    assert [pl.read_csv(p)["LimitPrice"].to_list() for p in paths] == [[3500.0, 3501.0],
                                                                      [3600.0, 3601.0]]
    assert ("日志目录中order.csv属于另一个尚未以end_backtest结束的回测,本回测的委托写入order_2.csv"
            in log_text(tmp_path))


def test_a_new_backtest_removes_what_a_killed_save_left(run, tmp_path):
    folder = tmp_path / "logs" / "bt"
    folder.mkdir(parents=True)
    ended = subprocess.Popen([sys.executable, "-c", "pass"])
    ended.wait()
    stale, kept = f"order.csv.tmp.{ended.pid}.1", f"order.csv.tmp.{os.getpid()}.9"
    for name in (stale, kept):
        (folder / name).write_text("order_id\n")
    r = run(Engine([]))
    assert os.path.samefile(r.api._logfile, folder)
    assert not (folder / stale).exists() and (folder / kept).exists()


def prices(k):
    return [row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i + 100.0 * k) for i in range(2)]


def test_backtests_one_after_another_each_write_order_csv(run, tmp_path):
    # A sweep that keeps its sessions in a list: each one ended before the next starts.
    kept = []
    for k in range(3):
        r = run(Engine([prices(k)]))
        kept.append(r)
        fill_each_quote(r, ["Open"] * 2)
        assert end_backtest(r.api) is True
        path = f"{r.api._logfile}/order.csv"
        assert pl.read_csv(path)["LimitPrice"].to_list() == [3500.0 + 100 * k, 3501.0 + 100 * k]
    folder = kept[0].api._logfile
    assert sorted(n for n in os.listdir(folder) if n.endswith(".csv")) == ["order.csv"]
    # Two at once still write their own files.
    both = [run(Engine([prices(k)])) for k in (3, 4)]
    for r in both:
        fill_each_quote(r, ["Open"] * 2)
    for r in both:
        assert end_backtest(r.api) is True
    assert [pl.read_csv(f"{folder}/{name}")["LimitPrice"].to_list()
            for name in ("order.csv", "order_2.csv")] == [[3800.0, 3801.0], [3900.0, 3901.0]]


def test_a_new_backtest_removes_what_a_killed_report_write_left(run, tmp_path):
    ended = subprocess.Popen([sys.executable, "-c", "pass"])
    ended.wait()
    stale = f"backtest_result.csv.tmp.{ended.pid}.1"
    # The user's own files in the result folder, and a write of a running process, stay.
    kept = [f"backtest_result.csv.tmp.{os.getpid()}.9", f"notes.csv.tmp.{ended.pid}.1"]
    for name in [stale] + kept:
        (tmp_path / name).write_text("part")
    run(Engine([], result_file=str(tmp_path)))
    assert not (tmp_path / stale).exists()
    assert all((tmp_path / name).exists() for name in kept)
