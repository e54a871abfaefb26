"""What a strategy author meets at the edges of a backtest: an order request that lacks a key,
called directly or put on the request channel; what the signal quote of an order decides; an
order channel handed to a backtest; and the folders its logs, orders and report go to."""

from datetime import timedelta

import polars as pl
import pytest

from session_kit import INSTRUMENTS, T0, Engine, log_text, order, row
from velmora import linkwell
from velmora.backtest import BackTest, end_backtest
from velmora.libs import korvane


def without(mapping, key):
    return {k: v for k, v in mapping.items() if k != key}


def test_a_direct_order_without_a_key_raises_keyerror_and_takes_no_number(run):
    # Every key the backtest's order entry reads, and the two it reads of the signal quote.
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    raised, filled = [], []

    def strategy(quote):
        whole = order(quote, "Buy", "Open")
        cases = [(key, without(whole, key)) for key in whole]
        cases += [(key, dict(whole, _signal_quote=without(quote, key)))
                  for key in ("TradingDay", "ctp_datetime")]
        for key, request in cases:
            with pytest.raises(KeyError) as failure:
                r.api.insert_order(request)
            raised.append((key, failure.value.args))
        filled.append(r.api.insert_order(whole))

    r.quotes(strategy)
    assert [args for _key, args in raised] == [(key,) for key, _args in raised]
    assert {key for key, _args in raised} == {"InstrumentID", "ExchangeID", "Direction", "Offset",
                                             "Volume", "LimitPrice", "_signal_quote",
                                             "TradingDay", "ctp_datetime"}
    # None of the failed calls booked anything or used up an order number.
    (only,) = filled[0].values()
    assert only["OrderRef"] == "1" and list(r.api._OrderDict) == list(filled[0])


SIGNAL = dict(InstrumentID="rb2610", LastPrice=3500.0, TradingDay="20260105",
              ctp_datetime=T0)
ORDER = dict(order(SIGNAL, "Buy", "Open"), reqfuncname="insert_order")

# A request put on the channel, the key its answer comes under, and the reason the answer gives.
UNSERVED = {
    "no Volume": (dict(without(ORDER, "Volume"), ReqID=1), 1, "KeyError: 'Volume'"),
    "no ctp_datetime in the signal quote": (
        dict(ORDER, ReqID=2, _signal_quote=without(SIGNAL, "ctp_datetime")), 2,
        "KeyError: 'ctp_datetime'"),
    "no ReqID": (ORDER, None, "请求缺少ReqID"),
    "no reqfuncname": (dict(without(ORDER, "reqfuncname"), ReqID=4), 4, "请求缺少reqfuncname"),
}


@pytest.mark.parametrize("request_, key, reason", UNSERVED.values(), ids=UNSERVED.keys())
def test_an_order_request_that_cannot_run_is_answered_with_the_logged_reason(
        run, tmp_path, request_, key, reason):
    r = run(Engine([]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    r.req.put(request_)
    answer = r.chans["ans_queue"].get(timeout=5)
    assert set(answer) == {key, "return"} and answer["return"] is True
    text = answer[key]
    assert f" -请求未执行:{reason},参数:{{" in text and text.endswith("}\n"), text
    assert text in log_text(tmp_path)
    assert r.api._OrderDict == {} and r.api._TradeDict == {}
    # The dispatcher serves on.
    assert r.request("get_account")["Balance"] == 100000.0


def test_the_signal_quote_dates_the_fill_and_the_book_prices_a_market_order(run):
    # The strategy decided on a quote of the next trading day, later in the day, whose last
    # price is nowhere near the replayed one.
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    answers = []

    def strategy(quote):
        signal = dict(quote, TradingDay="20260106", LastPrice=1.0,
                      ctp_datetime=quote["ctp_datetime"] + timedelta(hours=5, seconds=7))
        request = dict(order(quote, "Buy", "Open", price=None), _signal_quote=signal)
        answers.append(r.request("insert_order", **request))

    r.quotes(strategy)
    (filled,) = answers[0].values()
    (trade,) = r.api._TradeDict.values()
    assert (filled["TradingDay"], filled["trade_price"]) == ("20260106", 3500.0)
    assert (trade["TradingDay"], trade["TradeDate"], trade["TradeTime"], trade["Price"]) == \
        ("20260106", "20260105", "14:00:07", 3500.0)
    fill_row = r.api._result_data[-1]
    assert fill_row["ctp_datetime"] == T0 + timedelta(hours=5, seconds=7, milliseconds=500)


# A table of one's own need not carry the quote's time of day: where a row has none, it is the
# row's datetime, not the machine's clock; what the table has stays.
MOMENTS = [T0, T0 + timedelta(seconds=1, milliseconds=250)]


@pytest.mark.parametrize("columns, seen", [
    ({}, [("09:00:00", 0), ("09:00:01", 250)]),
    (dict(UpdateTime=[None, "10:00:00"]), [("09:00:00", 0), ("10:00:00", 0)]),
    (dict(UpdateTime=["10:00:00", ""], UpdateMillisec=[7, None]),
     [("10:00:00", 7), ("09:00:01", 250)]),
    (dict(UpdateMillisec=[7, 8]), [("09:00:00", 7), ("09:00:01", 8)]),
], ids=["neither", "UpdateTime with a gap", "both with gaps", "UpdateMillisec"])
def test_a_quotes_time_of_day_is_its_rows_unless_the_table_gives_one(run, tmp_path, columns,
                                                                      seen):
    rows = [without(row("rb2610", moment, 3500.0 + i), "UpdateTime")
            for i, moment in enumerate(MOMENTS)]
    quotes = pl.DataFrame(rows).with_columns(pl.Series(k, v) for k, v in columns.items())
    engine = BackTest(symbol_infos={"rb2610": INSTRUMENTS["rb2610"]}, quotes=quotes,
                      result_file=tmp_path)
    assert [(q["UpdateTime"], q["UpdateMillisec"]) for q in run(engine).quotes()] == seen


def test_a_column_that_is_no_quote_field_never_reaches_the_strategy(run, tmp_path):
    quotes = pl.DataFrame([row("rb2610", T0, 3500.0)]).with_columns(my_signal=pl.lit(1))
    engine = BackTest(symbol_infos={"rb2610": INSTRUMENTS["rb2610"]}, quotes=quotes,
                      result_file=tmp_path)
    (quote,) = run(engine).quotes()
    assert "my_signal" not in quote
    assert (quote["LastPrice"], quote["ctp_datetime"]) == (3500.0, T0 + timedelta(milliseconds=500))


def test_an_order_channel_given_to_a_backtest_is_never_read(run):
    # Code written for the live session passes Orderqueue: the backtest takes the keyword and
    # reads orders only from its request channel, and the replay does not wait for the other.
    orders = linkwell.ThreadChan()
    rows = [row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i) for i in range(2)]
    r = run(Engine([rows]), Orderqueue=orders)
    seen = r.quotes(lambda q: orders.put(dict(reqfuncname="insert_order", ReqID=q["LastPrice"],
                                              **order(q, "Buy", "Open"))))
    assert [q["LastPrice"] for q in seen] == [3500.0, 3501.0]
    assert r.chans["ans_queue"].get(timeout=5) is True and r.chans["ans_queue"].empty()
    assert orders.qsize() == 2 and r.api._OrderDict == {}


def test_logs_and_orders_go_under_flowfile_and_the_report_to_the_engines_folder(tmp_path, quick):
    flowfile, result = tmp_path / "flow", tmp_path / "result"
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    requests = linkwell.ThreadChan()
    engine = BackTest(symbol_infos={"rb2610": INSTRUMENTS["rb2610"]},
                      quotes=pl.DataFrame([row("rb2610", T0, 3500.0)]), result_file=result)
    api = korvane.TraderBackTestApi("9999", "u1", "", engine, Reqqueue=requests, Notify=notify,
                                    quote_queue=linkwell.ThreadChan(), flowfile=str(flowfile),
                                    s="s1")
    try:
        assert notify["ans_queue"].get(timeout=5) is True
        quote = notify["quote_queue"].get(timeout=5)["quote"]
        requests.put(dict(reqfuncname="insert_order", ReqID=1, **order(quote, "Buy", "Open")))
        requests.put({"reqfuncname": "get_account"})  # refused, and so logged
        assert isinstance(notify["ans_queue"].get(timeout=5)[1], dict)
        assert "请求缺少ReqID" in notify["ans_queue"].get(timeout=5)[None]
        assert "backtestfinished" in notify["quote_queue"].get(timeout=5)
    finally:
        assert end_backtest(api)
    # The broker and user given play no part: a backtest's folders are named by s alone.
    assert api._logfile == f"{flowfile}/logs/s1"
    assert api.flowTrader == f"{flowfile}/flows/FlowTrader/s1"
    logs = flowfile / "logs" / "s1"
    assert logs.is_dir() and (flowfile / "flows" / "FlowTrader" / "s1").is_dir()
    assert "请求缺少ReqID" in "".join(p.read_text(encoding="utf-8") for p in logs.glob("*.txt"))
    assert pl.read_csv(logs / "order.csv")["LimitPrice"].to_list() == [3500.0]
    assert pl.read_csv(result / "backtest_result.csv").height == 2
    # The report is the engine's alone; the orders are the session's alone.
    assert not list(flowfile.rglob("backtest_result.csv"))
    assert not list(result.rglob("order*.csv"))
