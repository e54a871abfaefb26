"""docs/requests.md lists the operations each channel serves: every name it lists is served, and
the names it says a backtest does not serve get no answer there."""

import datetime as dt
import pathlib
import re

import polars as pl
import pytest

from live_session import started_sessions
from velmora import linkwell
from velmora.backtest import BackTest, end_backtest
from velmora.libs import korvane

PAGE = (pathlib.Path(__file__).resolve().parents[2] / "docs" / "requests.md").read_text(
    encoding="utf-8")


def listed(title):
    """The names in the first column of the table under the heading `title`."""
    section = PAGE.split(f"## {title}\n", 1)[1].split("\n## ", 1)[0]
    return [name for name in re.findall(r"^\| `(\w+)` \|", section, re.M)
            if name != "reqfuncname"]


LIVE_REQUESTS = listed("Live `TraderApi`, `Reqqueue`")
LIVE_ORDERS = listed("Live `TraderApi`, `Orderqueue`")
SHARED = LIVE_REQUESTS[LIVE_REQUESTS.index("get_position"):LIVE_REQUESTS.index("spread_price") + 1]
BACKTEST = sorted(set(SHARED) | set(listed("`TraderBackTestApi`, `Reqqueue`")))
NOT_IN_BACKTEST = re.findall(r"`(\w+)`", PAGE.split("A backtest serves no ", 1)[1].split(".\n")[0])


def test_the_page_lists_what_it_says():
    assert len(LIVE_REQUESTS) == 29 and LIVE_ORDERS == ["insert_order", "cancel_order"]
    assert len(BACKTEST) == 26
    assert NOT_IN_BACKTEST == ["_get_trading_day", "insert_comb_action", "qry_comb_leg",
                               "qry_symbol_comb_uncomb", "get_comb_action_pos"]
    assert not set(NOT_IN_BACKTEST) & set(BACKTEST)


@pytest.fixture
def live(tmp_path, front):
    chans = {k: linkwell.ThreadChan() for k in ("rtn_queue", "ans_queue", "ans_order_queue")}
    for start in started_sessions(tmp_path, front, Notify=lambda: chans):
        yield start()


def test_every_name_listed_for_a_live_session_is_served(live):
    for channel, answers, names in ((live._Reqqueue, "ans_queue", LIVE_REQUESTS),
                                    (live._Orderqueue, "ans_order_queue", LIVE_ORDERS)):
        for name in names:
            # Most lack their keys here: an answer that is not the unknown name's is enough.
            channel.put({"reqfuncname": name, "ReqID": name})
            answer = live._Notify[answers].get(timeout=10.0)
            assert list(answer) == [name, "return"], answer
            assert "未知的请求名称" not in str(answer[name]), answer


@pytest.fixture
def backtest(tmp_path):
    moment = dt.datetime(2026, 1, 5, 9, 0)
    quote = dict(InstrumentID="rb2610", TradingDay="20260105", LastPrice=3500.0,
                 UpperLimitPrice=3800.0, LowerLimitPrice=3200.0, PreSettlementPrice=3500.0,
                 datetime=moment)
    engine = BackTest(symbol_infos={"rb2610": dict(ExchangeID="SHFE", VolumeMultiple=10,
                                                   PriceTick=1.0, ProductClass="1",
                                                   OpenRatioByMoney=0.1, OpenRatioByVolume=3.0)},
                      quotes=pl.DataFrame([quote]), result_file=tmp_path / "result")
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    api = korvane.TraderBackTestApi("", "", "", engine, Reqqueue=linkwell.ThreadChan(),
                                    Notify=notify, quote_queue=linkwell.ThreadChan(),
                                    flowfile=str(tmp_path))
    assert notify["ans_queue"].get(timeout=5.0) is True
    yield api
    end_backtest(api)


def test_a_backtest_serves_the_names_listed_for_it_and_passes_over_the_others(backtest):
    answers = backtest._Notify["ans_queue"]
    for name in NOT_IN_BACKTEST + BACKTEST:
        backtest._Reqqueue.put({"reqfuncname": name, "ReqID": name})
    # The names it does not serve are passed over: the first answer is the first listed name's.
    for name in BACKTEST:
        answer = answers.get(timeout=5.0)
        assert list(answer) == [name, "return"], answer
    assert answers.empty()
