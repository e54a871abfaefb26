"""What docs/paper-exchange.md tells its reader: its example runs as shown, the exchange takes
records or dicts where the API's requests take records only, and a trading session refuses limit
orders on a tick published without its day limits."""

import pathlib
import re
import sys

import pytest

import velmora.libs.thostmduserapi as md
import velmora.libs.thosttraderapi as td
import velmora.paper as paper
from velmora import linkwell

from live_session import PASSWORD, SHORT, USER, rb_exchange, shortened, started_sessions, wait_for
from paper_helpers import BROKER, DAY

GUIDE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "paper-exchange.md"


def guide_example():
    """The one python block of the guide, as a reader copies it."""
    (code,) = re.findall(r"```python\n(.*?)```", GUIDE.read_text(encoding="utf-8"), re.S)
    return code


def test_the_guides_example_logs_in_and_its_order_fills(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # the example must leave the working directory alone
    ns = {"__name__": "paper_guide"}
    try:
        exec(compile(guide_example(), str(GUIDE), "exec"), ns)
    finally:
        # An example that fails half-way leaves nothing running into the next test.
        if "api" in ns:
            ns["api"].Release()
        if "ex" in ns:
            ns["ex"].close()
    spi, ex = ns["spi"], ns["ex"]
    error, _, login = spi.login
    assert (error, login.TradingDay, login.FrontID) == (0, DAY, 1)
    assert login.SessionID > 0
    (trade,) = spi.trades
    assert (trade.InstrumentID, trade.Direction, trade.OffsetFlag, trade.Volume, trade.Price) == (
        "rb2601", "0", "0", 2, 3501.0)
    (position,) = ex.positions("u1")
    assert (position.InstrumentID, position.PosiDirection, position.Position) == ("rb2601", "2", 2)
    assert list(tmp_path.iterdir()) == []


def fields(cls, as_record, **values):
    """A record object, or a dict of its fields with a key that names no field, as a table row
    may carry."""
    return cls(**values) if as_record else dict(values, Note="a column of the table")


@pytest.mark.parametrize("as_record", [False, True], ids=["dicts", "records"])
def test_the_exchange_takes_records_or_dicts(as_record):
    ex = paper.Exchange(DAY)
    try:
        ex.add_account(BROKER, USER, PASSWORD)
        ex.load_instruments([fields(td.CThostFtdcInstrumentField, as_record,
                                    InstrumentID="m2601", ExchangeID="DCE", ProductID="m",
                                    ProductClass="1", VolumeMultiple=10, PriceTick=1.0,
                                    LongMarginRatio=0.1, ShortMarginRatio=0.1)])
        ex.load_funds(USER, fields(td.CThostFtdcTradingAccountField, as_record,
                                   PreBalance=500_000.0, Deposit=1_000.0))
        ex.load_position_details(USER, [fields(
            td.CThostFtdcInvestorPositionDetailField, as_record, InstrumentID="m2601",
            ExchangeID="DCE", Direction="0", OpenDate="20261201", TradeID="1", Volume=3,
            OpenPrice=2800.0, LastSettlementPrice=2850.0)])
        ex.publish(fields(td.CThostFtdcDepthMarketDataField, as_record, InstrumentID="m2601",
                          LastPrice=2900.0, UpdateTime="09:30:00"))
        (position,) = ex.positions(USER)
        # The loaded lots, marked from their last settlement price to the published last price.
        assert (position.Position, position.PositionProfit) == (3, (2900.0 - 2850.0) * 10 * 3)
        funds = ex.funds(USER)
        assert (funds.PreBalance, funds.Deposit) == (500_000.0, 1_000.0)
    finally:
        ex.close()


@pytest.mark.parametrize("create, call, record", [
    (lambda: td.CThostFtdcTraderApi.CreateFtdcTraderApi(""), "ReqOrderInsert",
     td.CThostFtdcInputOrderField),
    (lambda: td.CThostFtdcTraderApi.CreateFtdcTraderApi(""), "ReqQryInstrument",
     td.CThostFtdcQryInstrumentField),
    (lambda: md.CThostFtdcMdApi.CreateFtdcMdApi(""), "ReqUserLogin",
     md.CThostFtdcReqUserLoginField),
], ids=["ReqOrderInsert", "ReqQryInstrument", "MdReqUserLogin"])
def test_requests_take_record_objects_only(create, call, record):
    api = create()
    try:
        with pytest.raises(TypeError):
            getattr(api, call)(dict(InstrumentID="rb2601"), 1)
        # The record is taken; with no connection the request returns -1.
        assert getattr(api, call)(record(InstrumentID="rb2601") if call != "ReqUserLogin"
                                  else record(UserID=USER), 1) == -1
    finally:
        api.Release()


# A trading session on one instrument of its own.
INSTRUMENT = dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
                  VolumeMultiple=10, PriceTick=1.0, MaxLimitOrderVolume=500,
                  MinLimitOrderVolume=1, MaxMarketOrderVolume=10, MinMarketOrderVolume=1)
TICK = dict(InstrumentID="rb2601", ExchangeID="SHFE", LastPrice=3500.0, BidPrice1=3499.0,
            BidVolume1=5, AskPrice1=3501.0, AskVolume1=5, Volume=100, UpdateTime="09:30:00")
ORDER = dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open", Volume=1,
             LimitPrice=3501.0, HedgeFlag="1", advanced=None, OrderMemo="",
             avoid_self_trade=False)


@pytest.fixture
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0,
                              snapshot_result_timeout=2.0, order_answer_timeout=5.0))


@pytest.fixture
def limitless(short_settings):
    """An exchange whose only tick came without day limits."""
    ex = rb_exchange(INSTRUMENT, margin=0.1, close_today=0.0001)
    ex.publish(TICK)
    yield ex
    ex.close()


@pytest.fixture
def session(tmp_path, limitless):
    """A started session on that exchange; its order entry asks the front for each quote."""
    chans = {name: linkwell.ThreadChan() for name in ("rtn_queue", "ans_queue", "ans_order_queue")}
    for start in started_sessions(tmp_path, limitless.open_trader_front(), Notify=lambda: chans):
        yield start()


def sent(ex, answer):
    """Whether the order of an accepted answer reached the exchange."""
    (record,) = answer.values()
    return wait_for(lambda: any(o.OrderRef == record["OrderRef"] for o in ex.orders(USER)))


def test_a_tick_without_day_limits_refuses_every_limit_order(limitless, session):
    for direction, price in (("Buy", 3501.0), ("Sell", 3499.0)):
        answer = session.insert_order(dict(ORDER, Direction=direction, LimitPrice=price))
        assert isinstance(answer, str), answer
        assert re.fullmatch(r"\S+ \S+ -报单:报单价格超过停板价范围,涨停价:0\.0,跌停价:0\.0,"
                            r"报单参数:\{.*\}\n", answer), answer
    assert limitless.orders(USER) == []  # nothing was sent
    # A market order is not held to the limits.
    market = session.insert_order(dict(ORDER, LimitPrice=None))
    assert isinstance(market, dict), market
    assert sent(limitless, market)
    # Once a tick says it has no limits (as a front sends a price it lacks), or carries them, the
    # same limit order goes out.
    for volume, limits in ((101, (sys.float_info.max,) * 2), (102, (3850.0, 3150.0))):
        limitless.publish(dict(TICK, UpperLimitPrice=limits[0], LowerLimitPrice=limits[1],
                               Volume=volume, UpdateTime=f"09:30:0{volume - 100}"))
        limit = session.insert_order(dict(ORDER))
        assert isinstance(limit, dict), limit
        assert sent(limitless, limit)
