"""A recording Spi and the waits the paper-exchange tests share."""

import queue

import velmora.libs.thostmduserapi as md
import velmora.libs.thosttraderapi as td
from live_session import as_dict

# Only a failing test waits this long: every awaited callback comes at once.
EVENT_WAIT = 5.0

BROKER, USER, PASSWORD, APP, AUTH = "9999", "u1", "pw", "app", "auth"


class Venue:
    """A paper exchange with one trading and one market-data front."""

    def __init__(self, ex):
        self.ex = ex
        self.trader_front = ex.open_trader_front()
        self.md_front = ex.open_md_front()

    def __getattr__(self, name):
        return getattr(self.ex, name)


def _recorder(name):
    def callback(self, *args):
        self.events.put((name, tuple(as_dict(a) if type(a).__name__.startswith("CThostFtdc")
                                     else a for a in args)))
    callback.__name__ = name
    return callback


def recording(base):
    """A subclass of `base` that records every callback as (name, args)."""
    names = [n for n in dir(base) if n.startswith("On")]
    body = {n: _recorder(n) for n in names}

    def __init__(self):
        base.__init__(self)
        self.events = queue.Queue()

    body["__init__"] = __init__
    return type("Recording" + base.__name__, (base,), body)


RecordingTraderSpi = recording(td.CThostFtdcTraderSpi)
RecordingMdSpi = recording(md.CThostFtdcMdSpi)


def next_event(spi, name=None):
    """The next callback (of that name, skipping none: a different one fails)."""
    event = spi.events.get(timeout=EVENT_WAIT)
    if name is not None:
        assert event[0] == name, event
    return event


def until(spi, name):
    """Callbacks up to and including the first one called `name`."""
    seen = []
    while True:
        event = spi.events.get(timeout=EVENT_WAIT)
        seen.append(event)
        if event[0] == name:
            return seen


def answers(spi, name):
    """The records of one query answer, up to the callback with bIsLast."""
    records = []
    while True:
        event = next_event(spi, name)
        record, info, _, last = event[1]
        records.append(record)
        if last:
            return records, info


def no_event(spi, wait=0.05):
    try:
        event = spi.events.get(timeout=wait)
    except queue.Empty:
        return True
    raise AssertionError(f"unexpected callback {event}")


DAY = "20261212"

INSTRUMENTS = [
    dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.1),
    dict(InstrumentID="m2601", ExchangeID="DCE", ProductID="m", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.08, ShortMarginRatio=0.08),
    dict(InstrumentID="IF2601", ExchangeID="CFFEX", ProductID="IF", ProductClass="1",
         VolumeMultiple=300, PriceTick=0.2, LongMarginRatio=0.12, ShortMarginRatio=0.12),
]


def connected_trader(address, topic=td.THOST_TERT_QUICK, spi_class=RecordingTraderSpi):
    """A trader API object with a recording Spi, registered at the front `address` (not yet
    started): (api, spi)."""
    api = td.CThostFtdcTraderApi.CreateFtdcTraderApi("")
    spi = spi_class()
    api.RegisterSpi(spi)
    api.RegisterFront(address)
    api.SubscribePrivateTopic(topic)
    api.SubscribePublicTopic(td.THOST_TERT_QUICK)
    return api, spi


def login(api, spi, request_id=1, broker=BROKER):
    """Connect, authenticate and log in; returns the login answer record."""
    api.Init()
    next_event(spi, "OnFrontConnected")
    assert api.ReqAuthenticate(td.CThostFtdcReqAuthenticateField(
        BrokerID=broker, UserID=USER, AppID=APP, AuthCode=AUTH), request_id) == 0
    _, (_, info, _, _) = next_event(spi, "OnRspAuthenticate")
    assert info["ErrorID"] == 0
    assert api.ReqUserLogin(td.CThostFtdcReqUserLoginField(
        BrokerID=broker, UserID=USER, Password=PASSWORD), request_id + 1) == 0
    _, (rec, info, rid, last) = next_event(spi, "OnRspUserLogin")
    assert (info["ErrorID"], rid, last) == (0, request_id + 1, True)
    return rec


def tick(instrument="rb2601", last=3500.0, bid=3499.0, ask=3501.0, bid_volume=10,
         ask_volume=10, volume=100, time="09:30:00", pre_settlement=3480.0):
    return dict(InstrumentID=instrument, LastPrice=last, BidPrice1=bid, AskPrice1=ask,
                BidVolume1=bid_volume, AskVolume1=ask_volume, Volume=volume, UpdateTime=time,
                PreSettlementPrice=pre_settlement)


LIMIT = dict(OrderPriceType="2", TimeCondition="3", VolumeCondition="1")
FAK = dict(OrderPriceType="2", TimeCondition="1", VolumeCondition="1")


def order(ref, direction="0", offset="0", volume=1, price=3501.0, instrument="rb2601",
          exchange="SHFE", kind=LIMIT):
    """An order insert record: a good-for-day limit order unless `kind` says otherwise."""
    fields = dict(BrokerID=BROKER, InvestorID=USER, UserID=USER, InstrumentID=instrument,
                  ExchangeID=exchange, Direction=direction, CombOffsetFlag=offset,
                  CombHedgeFlag="1", VolumeTotalOriginal=volume, LimitPrice=price,
                  ContingentCondition="1", ForceCloseReason="0", OrderRef=str(ref))
    fields.update(kind)
    return td.CThostFtdcInputOrderField(**fields)


def statuses(events):
    """(status, traded) of each order return and ("trade", volume, price) of each trade."""
    return [(e[1][0]["OrderStatus"], e[1][0]["VolumeTraded"]) if e[0] == "OnRtnOrder"
            else ("trade", e[1][0]["Volume"], e[1][0]["Price"]) for e in events]


def returns(spi, count):
    return [next_event(spi) for _ in range(count)]


def lots(records):
    """{(instrument, direction, trade id, trade type): (lots, TimeFirstVolume)} of the details
    that still hold lots."""
    return {(d["InstrumentID"], d["Direction"], d["TradeID"].strip(), d["TradeType"]):
            (d["Volume"], d["TimeFirstVolume"]) for d in records if d["Volume"]}


def exchange_lots(ex):
    return lots(map(as_dict, ex.position_details(USER)))


def session_lots(api):
    with api.data_lock:
        return lots(list(api._PositionDetailDict.values()))


def answered_combine_details(address, broker=BROKER):
    """The account's combination details as the front answers their query, on a connection of
    its own (None alone when it holds none)."""
    api, spi = connected_trader(address)
    try:
        login(api, spi, broker=broker)
        assert api.ReqQryInvestorPositionCombineDetail(
            td.CThostFtdcQryInvestorPositionCombineDetailField(), 3) == 0
        return answers(spi, "OnRspQryInvestorPositionCombineDetail")[0]
    finally:
        api.Release()
        api.Join()
