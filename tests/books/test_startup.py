"""The whole start-up against the paper exchange with a realistic account: the chain in order,
the books and files, the events, the instrument cache and a reconnection."""

import os
import re
import time

import polars as pl
import pytest

from velmora import linkwell

from velmora.demo import account
from books_helpers import csv_text, events, log_text, wait_for

CHAIN_HEAD = ["ReqAuthenticate", "ReqUserLogin", "ReqSettlementInfoConfirm", "ReqQryInstrument",
              "ReqQryBrokerTradingParams", "ReqQryOrder", "ReqQryTrade", "ReqQryInvestorPosition",
              "ReqQryInvestorPositionCombineDetail", "ReqQryInvestorPositionDetail",
              "ReqQryInstrumentMarginRate", "ReqQryInstrumentCommissionRate",
              "ReqQryOptionInstrCommRate"]


@pytest.fixture
def loaded(exchange):
    account.load(exchange, "u1")
    return exchange


@pytest.fixture
def start(session, loaded):
    """start(**kw): a session that has finished its start-up."""
    def make(**kw):
        kw.setdefault("Subscribequeue", linkwell.ThreadChan())
        api = session(**kw)
        assert api._Notify["ans_queue"].get(timeout=20.0) is True
        return api
    return make


def sent(api):
    return [(r["reqfuncname"], r.get("InstrumentID")) for r in api._ReqID.values()]


def test_start_up_runs_the_chain_and_fills_the_books(start, capsys):
    api = start()
    names = [n for n, _ in sent(api)]
    assert names[:len(CHAIN_HEAD)] == CHAIN_HEAD
    assert names[-1] == "ReqQryTradingAccount"
    follow = sent(api)[len(CHAIN_HEAD):-1]
    # The closed future gets its rates, the held options their costs, the open ones snapshots.
    assert ("ReqQryInstrumentMarginRate", "cu2603") in follow
    assert ("ReqQryOptionInstrTradeCost", "IF2601-C-3900") in follow
    assert ("ReqQryDepthMarketData", "rb2601") in follow
    assert ("ReqQryDepthMarketData", "cu2603") not in follow
    assert api._is_login is True
    # The line follows the answer on "ans_queue"; it is printed before it reaches the log file.
    assert wait_for(lambda: " -初始化完成" in log_text(api))
    assert " -初始化完成\n" in capsys.readouterr().out

    # Books.
    ids = {i["InstrumentID"] for i in account.instruments()}
    assert set(api._ProductPropertyDict) == ids and len(ids) > 250
    assert len(api._PositionDetailDict) == len(account.HELD)
    assert len(api._PositionCombineDetailDict) == 2 and api._ComTradeID == 31
    orders = api._OrderDict
    assert len(orders) == len(account.ORDERS)
    assert orders["1_5_     1"]["trade_price"] == 3490.0  # loaded before its trades
    assert "trade_price" not in orders["1_5_     6"]
    assert len(api._TradeDict) == sum(len(o[-1]) for o in account.ORDERS)
    assert api._DepthMarketData["rb2601"]["price_decs"] == 1
    assert api._DepthMarketData["rb2601"]["TradingDay"] == account.TRADING_DAY
    assert api._ProductPropertyDict["IF2601-C-3900"]["FixedMargin"] == 3000.0
    assert api._AccountDict["float_profit"] != 0.0
    assert api._FTDmaxsize["Session"] == 5 and api._FTDmaxsize["ReqQry"] == 5

    # Files, each with a header line and one line per record, byte for byte what polars writes
    # for the book's table.
    for name, n, table in [
            ("ProductProperty.csv", len(ids), "_ProductPropertyData"),
            ("order.csv", len(orders), "_OrderData"),
            ("trade.csv", len(api._TradeDict), "_TradeData"),
            ("positions.csv", len(api._PositionDict), "_PositionData"),
            ("positiondetail.csv", len(account.HELD), "_PositionDetailData"),
            ("positioncombine.csv", 2, "_PositionCombineDetailData")]:
        assert len(csv_text(api, name).splitlines()) == n + 1, name
        frame = getattr(api, table)
        frame = frame.drop("trades_list", strict=False)  # the nested trades stay out of the file
        assert csv_text(api, name) == frame.write_csv(null_value=""), name
    detail_dates = pl.read_csv(os.path.join(api._logfile, "positiondetail.csv"),
                               schema_overrides={"OpenDate": pl.String})["OpenDate"].to_list()
    assert detail_dates == sorted(detail_dates)

    # Events, in the order of the chain, then the subscription of the held instruments.
    pushed = events(api)
    kinds = [next(k for k in e if k != "return") for e in pushed]
    assert kinds == ["instruments", "order", "trade", "pos", "account"]
    # the positions computed for every instrument the broker's positions hold
    assert set(pushed[3]["pos"]) == {p["InstrumentID"] for p in api._PositionDict.values()}
    sub = api._Subscribequeue.get(timeout=1.0)
    assert set(sub["Subscribe"]) == {i for i, *_ in account.HELD}


def test_a_fresh_cache_file_replaces_the_instrument_query(start, session):
    first = start()
    written = first._ProductPropertyDict
    api = start()  # same folder: the file of the first session is fresh
    names = [n for n, _ in sent(api)]
    assert "ReqQryInstrument" not in names
    assert events(api)[0] == {"instruments": set(written), "return": True}
    loaded = api._ProductPropertyDict
    assert loaded["SR601"]["ExpireDate"] == "20260115"
    assert loaded["SR601"]["last_day_pre_expire_month"] == "20251231"
    assert loaded["SR601"]["ProductClass"] == "1" and loaded["SR601"]["ins_class"] == "FUTURE"


def test_empty_rate_columns_of_the_cache_file_do_not_look_cached(start):
    first = start()
    path = cache_path(first)
    table = pl.read_csv(path, infer_schema=False)
    cost = pl.when(pl.col("InstrumentID") == "IF2601-C-3900").then(pl.lit("3000.0"))
    table.with_columns(cost.otherwise(None).alias("FixedMargin")).write_csv(path)
    api = start()
    costs = [i for n, i in sent(api) if n == "ReqQryOptionInstrTradeCost"]
    assert costs == ["m2601-P-2900"]  # the other option's cost came from the file


def cache_path(api):
    return os.path.join(api._logfile, "ProductProperty.csv")


def test_the_spinner_turns_in_order_and_not_once_per_answer_record(start, capsys):
    began = time.monotonic()
    start()
    took = time.monotonic() - began
    frames = re.findall(r"\r初始化中-(\S)(?: \1){5}     ", capsys.readouterr().out)
    # Hundreds of instrument records came in; the spinner moves on at most every 50 ms.
    assert 1 <= len(frames) <= 2 + took / 0.05
    cycle = "|/—\\"
    assert all(cycle.index(b) == (cycle.index(a) + 1) % 4 for a, b in zip(frames, frames[1:]))


@pytest.mark.parametrize("spoil", ["stale", "corrupt", "empty"])
def test_an_unusable_cache_file_gives_the_instrument_query(start, spoil, capsys):
    first = start()
    path = cache_path(first)
    if spoil == "stale":
        old = os.path.getmtime(path) - 2 * 86400
        os.utime(path, (old, old))
    elif spoil == "corrupt":
        with open(path, "w") as f:
            f.write("InstrumentID,VolumeMultiple\nrb2601,ten\n")
    else:
        header = csv_text(first, "ProductProperty.csv").splitlines()[0]
        with open(path, "w") as f:
            f.write(header + "\n")
    capsys.readouterr()
    api = start()
    assert "ReqQryInstrument" in [n for n, _ in sent(api)]
    assert len(api._ProductPropertyDict) == len(first._ProductPropertyDict)
    failed = "本地读取合约属性失败,重新请求,错误原因" in capsys.readouterr().out
    assert failed is (spoil == "corrupt")


def test_a_reconnection_runs_the_chain_again_and_keeps_the_instruments(start, front):
    api = start()
    before = len(api._ReqID)
    events(api)
    front.drop_connections(4097)
    assert api._Notify["ans_queue"].get(timeout=20.0) is True
    again = [r["reqfuncname"] for r in list(api._ReqID.values())[before:]]
    assert again[:3] == ["ReqAuthenticate", "ReqUserLogin", "ReqSettlementInfoConfirm"]
    assert "ReqQryInstrument" not in again
    # Rates fetched before are cached: no per-instrument rate query goes out again.
    assert "ReqQryOptionInstrTradeCost" not in again
    assert len(api._PositionDetailDict) == len(account.HELD)
    assert len(api._OrderDict) == len(account.ORDERS)
    kinds = [next(k for k in e if k != "return") for e in events(api)]
    assert kinds == ["order", "trade", "pos", "account"]
    # The line is logged after the funds are pushed.
    assert wait_for(lambda: log_text(api).count("初始化完成") == 2)
