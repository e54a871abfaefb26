"""The demo strategy's one loop, run through a backtest on sample quotes (as `make backtest`
runs it) and against sessions on the paper exchange (as the README shows it)."""

import subprocess
import sys
import time

from velmora import linkwell, paper
from velmora.demo import account
from velmora.demo.strategy import Crossing, trade
from velmora.libs import _coretest, korvane

import sample_quotes


def test_the_backtest_demo_trades_and_writes_its_report(tmp_path):
    sample_quotes.script().write_sample(tmp_path / "data", seed=7, days=2, ticks=80)
    run = subprocess.run([sys.executable, "-m", "velmora.demo.backtest", str(tmp_path / "data"),
                          "--result", str(tmp_path / "result")],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert "回测行情发送进度:100.0%" in run.stdout and "回测结果:\n{'期初权益': 1000000.0" in run.stdout
    fills = int(run.stdout.split("成交 ")[1].split(" 笔")[0])
    assert fills > 0
    report = (tmp_path / "result" / "backtest_result.csv").read_text().splitlines()
    # The rows of the window: a day row per trading day and a row per fill.
    assert len(report) == 1 + 2 + fills
    assert "leaked" not in run.stderr, run.stderr


BROKER, USER, PASSWORD, AUTH = "9999", "crossing", "pw", "0000000000000000"


def test_the_same_loop_trades_live_on_the_paper_exchange(tmp_path):
    exchange = paper.Exchange(account.TRADING_DAY)
    front, md_front = exchange.open_trader_front(), exchange.open_md_front()
    exchange.add_account(BROKER, USER, PASSWORD, AuthCode=AUTH, Balance=2_000_000.0)
    # Instruments, rates and quotes, no positions: the session subscribes nothing by itself.
    exchange.load_instruments(account.instruments())
    exchange.load_margin_rates(account.margin_rates())
    exchange.load_commission_rates(account.commission_rates())
    for q in account.quotes():
        exchange.publish(q)
    saved = _coretest.settings.login_poll
    _coretest.settings.login_poll = 0.01
    notify = {k: linkwell.ThreadChan()
              for k in ("rtn_queue", "quote_queue", "ans_queue", "ans_order_queue")}
    subscribe, ticks = linkwell.ThreadChan(), linkwell.ThreadChan()
    requests, orders = linkwell.ThreadChan(), linkwell.ThreadChan()
    md = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[md_front.address],
                       Subscribequeue=subscribe, quote_queue=ticks, flowfile=str(tmp_path))
    api = korvane.TraderApi(BROKER, USER, PASSWORD, AuthCode=AUTH,
                            TradeFrontAddr=[front.address], Reqqueue=requests, Orderqueue=orders,
                            Subscribequeue=subscribe, quote_queue=ticks, Notify=notify,
                            flowfile=str(tmp_path))
    try:
        assert notify["ans_queue"].get(timeout=60) is True
        requests.put({"Subscribe": ["rb2601"]})
        end = time.monotonic() + 30
        while "rb2601" not in md._Quote:
            assert time.monotonic() < end, "rb2601 was not subscribed"
            time.sleep(0.01)
        base = next(q for q in account.quotes() if q["InstrumentID"] == "rb2601")

        def publish(n, price):
            exchange.publish(dict(base, LastPrice=price, AskPrice1=price, BidPrice1=price,
                                  Volume=base["Volume"] + n, UpdateTime=f"09:3{n}:00"))

        strategy = Crossing("rb2601", "SHFE", window=2)
        # Above the average of the first two quotes: it buys.
        publish(1, base["LastPrice"] + 40.0)
        assert trade(strategy, notify["quote_queue"], orders, notify["ans_order_queue"],
                     events=notify["rtn_queue"], limit=2) == (2, 1)
        while api.get_position("rb2601")["pos_long"] != 1:
            assert time.monotonic() < end, "the buy was not booked"
            time.sleep(0.01)
        # Below: it sells today's lot.
        publish(2, base["LastPrice"] - 40.0)
        assert trade(strategy, notify["quote_queue"], orders, notify["ans_order_queue"],
                     events=notify["rtn_queue"], limit=1) == (1, 1)
        mine = [o for o in api._OrderDict.values() if o["OrderMemo"] == "crossing"]
        assert [(o["Direction"], o["CombOffsetFlag"]) for o in mine] == [("0", "0"), ("1", "3")]
    finally:
        _coretest.settings.login_poll = saved
        api.Release()
        subscribe.put("exception")
        md.Release()
        exchange.close()
