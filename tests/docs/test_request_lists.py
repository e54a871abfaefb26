"""docs/requests.md lists the operations each channel serves and the keys each needs: every name
it lists is served, the names it says a backtest does not serve get no answer there, and for
every row a request lacking one of the keys it lists is refused naming that key, while one
holding them all is refused for no missing key. A row that lists a key the operation does not
read, or leaves out one it does, fails here."""

import datetime as dt
import pathlib
import re
from typing import NamedTuple

import polars as pl
import pytest

from live_session import BROKER, PASSWORD, USER, started_sessions
from velmora import linkwell, paper
from velmora.backtest import BackTest, end_backtest
from velmora.demo import account
from velmora.libs import korvane

PAGE = (pathlib.Path(__file__).resolve().parents[2] / "docs" / "requests.md").read_text(
    encoding="utf-8")


class Row(NamedTuple):
    whole: bool   # "the request": the operation takes the dict itself
    keys: dict    # key: the keys it must hold in turn (a backtest's `_signal_quote`)


KEY = re.compile(r"`(\w+)`(?: \(((?:`\w+`(?:, )?)+)\))?")


def table(title):
    """{name: Row} of the table under the heading `title`, in the page's order."""
    section = PAGE.split(f"## {title}\n", 1)[1].split("\n## ", 1)[0]
    rows = {}
    for name, cell in re.findall(r"^\| `(\w+)` \|([^|]*)\|", section, re.M):
        if name != "reqfuncname":
            keys = {k: re.findall(r"`(\w+)`", inner) for k, inner in KEY.findall(cell)}
            rows[name] = Row(cell.strip().startswith("the request"), keys)
    return rows


LIVE = table("Live `TraderApi`, `Reqqueue`")
LIVE_ORDERS = table("Live `TraderApi`, `Orderqueue`")
LIVE_REQUESTS = list(LIVE)
SHARED = LIVE_REQUESTS[LIVE_REQUESTS.index("get_position"):LIVE_REQUESTS.index("spread_price") + 1]
BACKTEST_ROWS = {name: LIVE[name] for name in SHARED} | table("`TraderBackTestApi`, `Reqqueue`")
BACKTEST = sorted(BACKTEST_ROWS)
NOT_IN_BACKTEST = re.findall(r"`(\w+)`", PAGE.split("A backtest serves no ", 1)[1].split(".\n")[0])


def test_the_page_lists_what_it_says():
    assert len(LIVE_REQUESTS) == 29 and list(LIVE_ORDERS) == ["insert_order", "cancel_order"]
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
                                    (live._Orderqueue, "ans_order_queue", list(LIVE_ORDERS))):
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


# ---- the keys of each row

# A value for every key the tables list, for a request that runs. A key a row lists and this
# does not know fails the test as well.
VALUES = dict(
    InstrumentID="rb2601", ExchangeID="SHFE", to_dicts=True, _ctp=None, OrderStatus="",
    CombOffsetFlag="", Direction="Buy", Offset="Open", Volume=1, LimitPrice=3520.0,
    HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False, order_id="1_5_     6",
    TradeID="      202", ProductID="rb", ProductClass="Future", OptionsType="",
    min_expire_rest_days=0, max_expire_rest_days=0, UnderlyingInstrID="m2601",
    underlying_price=2900.0, price_level=0, InputPrice=40.0, UnderlyingPrice=0,
    CombInstrumentID="SP m2601&m2605", best_price=True, leg1="m2601", leg2="m2605",
    CombDirection="UnComb", LegInstrumentID="m2601",
    # One table of an option chain, as get_symbol_option gives it.
    group_option=pl.DataFrame(dict(InstrumentID=["m2601-C-2900"], OptionsType=["1"],
                                   StrikePrice=[2900.0], ExpireDate=["20260115"],
                                   expire_rest_days=[30])))
# Where an operation needs other values than the common ones.
LIVE_OWN = {name: dict(InstrumentID="m2601-P-2900", ExchangeID="DCE")
            for name in ("get_option_marginrate", "get_option_magin", "get_option_commission")}
LIVE_OWN["insert_comb_action"] = dict(InstrumentID="SP m2601&m2605", ExchangeID="DCE")
BACKTEST_OWN = {name: dict(InstrumentID="rb2610", LimitPrice=3500.0, leg1="rb2610",
                           leg2="rb2610")
                for name in BACKTEST}


def requests_of(name, row, values):
    """(the key left out or None, the request): one request lacking each key the row lists, in
    turn (a key under another: the outer key's dict lacks it), and one holding them all. A key
    with keys under it holds those only."""
    full = {"reqfuncname": name, "ReqID": name}
    for key, inner in row.keys.items():
        full[key] = {k: values[key][k] for k in inner} if inner else values[key]
    for key, inner in row.keys.items():
        yield key, {k: v for k, v in full.items() if k != key}
        for sub in inner:
            yield sub, full | {key: {k: v for k, v in full[key].items() if k != sub}}
    yield None, full


def check_keys(rows, put, get, refusal, values, own):
    for name, row in rows.items():
        for missing, request in requests_of(name, row, values | own.get(name, {})):
            put(request)
            answer = get()
            assert list(answer) == [name, "return"], answer
            text = answer[name] if isinstance(answer[name], str) else ""
            if missing:
                assert refusal(name, missing) in text, (name, missing, answer)
            else:
                assert " -请求未执行:" not in text and "缺少参数:" not in text, (name, answer)


@pytest.fixture
def demo_front():
    """The demo account's exchange, with its instruments, positions and combinations."""
    exchange = paper.Exchange(account.TRADING_DAY)
    exchange.add_account(BROKER, USER, PASSWORD, Balance=2_000_000.0)
    account.load(exchange, USER)
    yield exchange.open_trader_front()
    exchange.close()


def test_each_live_row_lists_the_keys_its_operation_needs(tmp_path, demo_front):
    chans = {k: linkwell.ThreadChan() for k in ("rtn_queue", "ans_queue", "ans_order_queue")}
    for start in started_sessions(tmp_path, demo_front, Notify=lambda: chans):
        api = start()
        # The quotes a market-data session would have brought: orders and spreads need them.
        api._Quote = {q["InstrumentID"]: q for q in account.quotes()}

        def answer(chan):
            return lambda: chans[chan].get(timeout=10.0)

        check_keys(LIVE, api._Reqqueue.put, answer("ans_queue"),
                   lambda name, key: f" -请求未执行:KeyError: '{key}',参数:", VALUES, LIVE_OWN)
        # Order entry answers a missing key with a line of its own.
        label = {"insert_order": "报单", "cancel_order": "撤单"}
        check_keys(LIVE_ORDERS, api._Orderqueue.put, answer("ans_order_queue"),
                   lambda name, key: f" -{label[name]}失败,缺少参数:{key},参数:", VALUES, {})


def backtest_refusal(name, key):
    if name == "get_quote":   # the request is read as it is: a missing id is no text
        return f" -请求未执行:TypeError: field '{key}': expected str, got NoneType,参数:"
    return f" -请求未执行:KeyError: '{key}',参数:"


def test_each_backtest_row_lists_the_keys_its_operation_needs(backtest):
    quote = backtest._Notify["quote_queue"].get(timeout=5.0)["quote"]
    values = VALUES | dict(_signal_quote=quote)
    check_keys(BACKTEST_ROWS, backtest._Reqqueue.put,
               lambda: backtest._Notify["ans_queue"].get(timeout=5.0), backtest_refusal, values,
               BACKTEST_OWN)
