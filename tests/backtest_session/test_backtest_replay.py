"""The replay in step with the strategy, and the report it ends with: every quote once, in time
order, a strategy's orders booked before the next quote however long it thinks, the progress and
closing lines, the report computed by hand, the file, and the engine's calls."""

import math
import re
import time
from datetime import timedelta

import polars as pl
import pytest

from noting_channel import Noting, noting_on_the_object
from session_kit import BALANCE, T0, Engine, blank, order, row

HEADER = ("ctp_datetime,TradingDay,InstrumentID,Direction,CombOffsetFlag,LimitPrice,VolumeTraded,"
          "win,profit,PreBalance,Balance,Available,PositionProfit,float_profit,CloseProfit,"
          "CurrMargin,Commission,risk_ratio")


def moments(n):
    return [T0 + timedelta(minutes=i) for i in range(n)]


def test_every_quote_once_in_time_order_and_orders_booked_before_the_next(run):
    times = moments(6)
    # m2609 has no quote at the second and fifth time points.
    rb = [row("rb2610", t, 3500.0 + i) for i, t in enumerate(times)]
    m = [row("m2609", t, 3000.0 + i) if i not in (1, 4) else blank() for i, t in enumerate(times)]
    r = run(Engine([rb, m]))
    booked = []

    def think_then_order(quote):
        # The strategy has seen the order of the quote before; it was booked before this one.
        booked.append(len(r.api._OrderDict))
        time.sleep(0.01)
        r.req.put(dict(reqfuncname="insert_order", ReqID=quote["ctp_datetime"],
                       **order(quote, "Buy", "Open")))

    seen = r.quotes(think_then_order)
    expected = [(q["InstrumentID"], q["datetime"]) for i in range(6) for q in (rb[i], m[i])
                if q["InstrumentID"]]
    assert [(q["InstrumentID"], q["datetime"]) for q in seen] == expected
    assert booked == list(range(len(expected)))
    fills = [x for x in r.api._result_data if x["Direction"] == "Buy"]
    assert [f["ctp_datetime"] for f in fills] == [q["ctp_datetime"] for q in seen]


def test_progress_closing_line_report_and_file_by_hand(run, tmp_path, capsys):
    times = moments(3)
    rb = [row("rb2610", times[0], 3500.0), row("rb2610", times[1], 3510.0),
          row("rb2610", times[2], 3520.0)]
    engine = Engine([rb], start=times[0], end=times[0] + timedelta(days=2),
                    metrics={"胜率": 0.75, "额外": 1.5})
    r = run(engine)

    def trade(quote):
        if quote["LastPrice"] == 3500.0:
            assert isinstance(r.request("insert_order", **order(quote, "Buy", "Open")), dict)
        if quote["LastPrice"] == 3520.0:
            assert isinstance(r.request("insert_order", **order(quote, "Sell", "CloseToday")),
                              dict)

    r.quotes(trade)
    out = capsys.readouterr().out
    assert "\r回测行情发送进度:33.33%\r\r回测行情发送进度:66.67%\r\r回测行情发送进度:100.0%\r" in out
    assert re.search(r"回测行情发送完毕,数据总量:3,用时:\d+\.\d+(e-\d+)?分钟\n", out)

    # By hand: a lot of 10 bought at 3500 (margin 3500, fee 3), sold at 3520 (profit 200, fee 3).
    open_balance = BALANCE - 3.0
    risk = 3500.0 / open_balance
    expected = {"期初权益": BALANCE, "期末权益": BALANCE + 200.0 - 6.0, "利润总额": 194.0,
                "手续费总额": 6.0, "平均年化收益率": 194.0 / BALANCE * 365 / 2,
                "胜率": 0.75, "盈亏比": math.nan, "风险度均值": (0.0 + risk + 0.0) / 3,
                "开仓次数": 1, "平仓次数": 1, "额外": 1.5}
    assert "回测结果:\n" + repr(expected) + "\n" in out

    table = pl.read_csv(tmp_path / "backtest_result.csv")
    assert (tmp_path / "backtest_result.csv").read_text().splitlines()[0] == HEADER
    assert table["InstrumentID"].to_list() == ["rb2610"] * 3
    assert table["Direction"].to_list()[1:] == ["Buy", "Sell"]
    assert table["CombOffsetFlag"].to_list()[1:] == ["Open", "CloseToday"]
    assert table["Balance"].to_list() == [BALANCE, open_balance, BALANCE + 194.0]
    assert table["win"].to_list() == [None, None, 1]
    assert table["profit"].to_list() == [0.0, 0.0, 200.0]

    calls = [c[0] for c in engine.calls]
    assert calls == ["push_draw_data", "calculate_risk_metrics", "finish_backtest"]
    assert engine.calls[0][1:] == ((None, None, None, None), {})
    assert engine.data_dfs == []
    datas = engine.calls[2][1]
    assert ",".join(datas.columns) == HEADER and datas.height == 3
    assert datas["win"].to_list() == [None, None, 1] and datas["win"].dtype == pl.Int64
    assert datas["ctp_datetime"].dtype == pl.Datetime("us")


def test_drawing_engine_gets_the_chart_points_and_no_table(run):
    times = moments(2)
    engine = Engine([[row("rb2610", t, 3500.0) for t in times]], draw_line=True)
    r = run(engine)
    r.quotes(lambda q: r.request("insert_order", **order(q, "Buy", "Open")))
    points = [c for c in engine.calls if c[0] == "push_draw_data"]
    # The day row of the first quote, one point per fill, then the end of the chart.
    assert [sorted(p[2]) for p in points[:-1]] == [
        ["current_balance", "current_datetime", "current_risk_ratio", "pre_balance"]] * 3
    assert points[0][2]["current_datetime"] == times[0]
    assert points[-1][1:] == ((None, None, None, None), {})
    assert "finish_backtest" not in [c[0] for c in engine.calls]


def test_a_window_without_rows_reports_nothing(run, tmp_path, capsys):
    engine = Engine([[row("rb2610", T0, 3500.0)]], start=T0 + timedelta(days=30))
    r = run(engine)
    assert len(r.quotes()) == 1
    assert not (tmp_path / "backtest_result.csv").exists()
    assert "回测结果" not in capsys.readouterr().out
    assert [c[0] for c in engine.calls] == ["push_draw_data"]


def test_no_time_point_still_ends_and_counts_nothing(run, capsys):
    engine = Engine([[row("rb2610", T0, 3500.0)], []])
    r = run(engine)
    assert r.quotes() == []
    assert "回测行情发送完毕,数据总量:0," in capsys.readouterr().out


@pytest.mark.parametrize("make", [Noting, noting_on_the_object],
                         ids=["overridden", "set on the object"])
def test_a_quote_channel_whose_put_and_get_are_its_own_carries_the_replay(run, make):
    rb = [row("rb2610", t, 3500.0 + i) for i, t in enumerate(moments(3))]
    chan = make()
    r = run(Engine([rb]), quote_chan=chan)
    seen = r.quotes()
    assert [q["datetime"] for q in seen] == [q["datetime"] for q in rb]
    # Each quote went on through the channel's put and came off through its get.
    put = [i["datetime"] for i in chan.put_items if isinstance(i, dict) and "datetime" in i]
    got = [i["datetime"] for i in chan.got_items if isinstance(i, dict) and "datetime" in i]
    assert put == got == [q["datetime"] for q in rb]


def test_quotes_without_a_quote_channel_are_dropped_and_the_replay_goes_on(run, tmp_path):
    engine = Engine([[row("rb2610", t, 3500.0 + i) for i, t in enumerate(moments(3))]])
    r = run(engine, notify_keys=("rtn_queue", "ans_queue"))
    deadline = time.monotonic() + 10
    while not any(c[0] == "push_draw_data" for c in engine.calls):
        assert time.monotonic() < deadline, "the replay did not end"
        time.sleep(0.01)
    log = open(next((tmp_path / "logs").rglob("*.txt"))).read()
    assert "Notify中没有quote_queue" in log
