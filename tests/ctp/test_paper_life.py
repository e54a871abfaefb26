"""The whole life of a connection, driven by plain Python subclasses of the Spi
classes: probe the fronts, connect, authenticate, log in, confirm, query the
books, trade, cancel, be refused, lose the connection and come back, and take
market data."""

import queue
import socket
import time

import velmora.libs.thostmduserapi as md
import velmora.libs.thosttraderapi as td

from paper_helpers import tick
from paper_helpers import APP, AUTH, BROKER, EVENT_WAIT, PASSWORD, USER


class Trader(td.CThostFtdcTraderSpi):
    def __init__(self):
        super().__init__()
        self.q = queue.Queue()

    def OnFrontConnected(self):
        self.q.put(("connected",))

    def OnFrontDisconnected(self, nReason):
        self.q.put(("disconnected", nReason))

    def OnRspAuthenticate(self, pRspAuthenticateField, pRspInfo, nRequestID, bIsLast):
        self.q.put(("auth", pRspInfo.ErrorID, nRequestID, bIsLast))

    def OnRspUserLogin(self, pRspUserLogin, pRspInfo, nRequestID, bIsLast):
        self.q.put(("login", pRspInfo.ErrorID, pRspUserLogin.FrontID, pRspUserLogin.SessionID,
                    pRspUserLogin.TradingDay))

    def OnRspSettlementInfoConfirm(self, pSettlementInfoConfirm, pRspInfo, nRequestID, bIsLast):
        self.q.put(("confirm", pRspInfo.ErrorID, pSettlementInfoConfirm.ConfirmDate))

    def _rows(self, name, record, nRequestID, bIsLast):
        self.q.put((name, None if record is None else record.InstrumentID, nRequestID, bIsLast))

    def OnRspQryInstrument(self, pInstrument, pRspInfo, nRequestID, bIsLast):
        self._rows("instrument", pInstrument, nRequestID, bIsLast)

    def OnRspQryTradingAccount(self, pTradingAccount, pRspInfo, nRequestID, bIsLast):
        self.q.put(("account", pTradingAccount.Balance, pTradingAccount.Available, bIsLast))

    def OnRspQryInvestorPosition(self, pInvestorPosition, pRspInfo, nRequestID, bIsLast):
        self._rows("position", pInvestorPosition, nRequestID, bIsLast)

    def OnRspQryInvestorPositionDetail(self, pInvestorPositionDetail, pRspInfo, nRequestID,
                                       bIsLast):
        self._rows("detail", pInvestorPositionDetail, nRequestID, bIsLast)

    def OnRspQryInvestorPositionCombineDetail(self, pInvestorPositionCombineDetail, pRspInfo,
                                              nRequestID, bIsLast):
        self._rows("combine", pInvestorPositionCombineDetail, nRequestID, bIsLast)

    def OnRspQryOrder(self, pOrder, pRspInfo, nRequestID, bIsLast):
        self._rows("order", pOrder, nRequestID, bIsLast)

    def OnRspQryTrade(self, pTrade, pRspInfo, nRequestID, bIsLast):
        self._rows("trade", pTrade, nRequestID, bIsLast)

    def OnRtnOrder(self, pOrder):
        self.q.put(("rtn_order", pOrder.OrderRef, pOrder.OrderStatus, pOrder.VolumeTraded,
                    pOrder.FrontID, pOrder.SessionID))

    def OnRtnTrade(self, pTrade):
        self.q.put(("rtn_trade", pTrade.OrderRef, pTrade.Volume, pTrade.Price))

    def OnRspOrderInsert(self, pInputOrder, pRspInfo, nRequestID, bIsLast):
        self.q.put(("insert_refused", pInputOrder.OrderRef, pRspInfo.ErrorID, nRequestID))

    def OnErrRtnOrderInsert(self, pInputOrder, pRspInfo):
        self.q.put(("insert_error", pInputOrder.OrderRef, pRspInfo.ErrorID))

    def take(self):
        return self.q.get(timeout=EVENT_WAIT)


class Quotes(md.CThostFtdcMdSpi):
    def __init__(self):
        super().__init__()
        self.q = queue.Queue()

    def OnFrontConnected(self):
        self.q.put(("connected",))

    def OnRspUserLogin(self, pRspUserLogin, pRspInfo, nRequestID, bIsLast):
        self.q.put(("login", pRspInfo.ErrorID, pRspUserLogin.TradingDay))

    def OnRspSubMarketData(self, pSpecificInstrument, pRspInfo, nRequestID, bIsLast):
        self.q.put(("sub", pSpecificInstrument.InstrumentID, pRspInfo.ErrorID, bIsLast))

    def OnRtnDepthMarketData(self, pDepthMarketData):
        self.q.put(("tick", pDepthMarketData.InstrumentID, pDepthMarketData.LastPrice))

    def take(self):
        return self.q.get(timeout=EVENT_WAIT)


def probe(address):
    host, port = address.removeprefix("tcp://").split(":")
    start = time.perf_counter()
    with socket.create_connection((host, int(port)), timeout=EVENT_WAIT):
        return time.perf_counter() - start


def query_rows(spi, request):
    rows = []
    while True:
        event = spi.take()
        assert event[0] == request, event
        rows.append(event[1])
        if event[3]:
            return rows


def authenticate_and_login(api, spi, first_id):
    api.ReqAuthenticate(td.CThostFtdcReqAuthenticateField(
        BrokerID=BROKER, UserID=USER, AppID=APP, AuthCode=AUTH), first_id)
    assert spi.take() == ("auth", 0, first_id, True)
    api.ReqUserLogin(td.CThostFtdcReqUserLoginField(
        BrokerID=BROKER, UserID=USER, Password=PASSWORD), first_id + 1)
    event = spi.take()
    assert event[:2] == ("login", 0)
    return event


def test_whole_life(exchange):
    # Probe: both fronts accept real TCP connections.
    for front in (exchange.trader_front, exchange.md_front):
        assert probe(front.address) >= 0
    exchange.publish(tick("rb2601", bid=3499.0, ask=3501.0))

    api = td.CThostFtdcTraderApi.CreateFtdcTraderApi("flows/")
    spi = Trader()
    api.RegisterFront(exchange.trader_front.address)
    api.RegisterSpi(spi)
    api.SubscribePrivateTopic(td.THOST_TERT_QUICK)
    api.SubscribePublicTopic(td.THOST_TERT_QUICK)
    mdapi = md.CThostFtdcMdApi.CreateFtdcMdApi("flows/", False, False, True)
    quotes = Quotes()
    mdapi.RegisterFront(exchange.md_front.address)
    mdapi.RegisterSpi(quotes)
    try:
        api.Init()
        assert spi.take() == ("connected",)
        _, _, front_id, session_id, day = authenticate_and_login(api, spi, 1)
        assert (front_id, day) == (1, exchange.trading_day)
        assert api.GetTradingDay() == exchange.trading_day

        api.ReqSettlementInfoConfirm(td.CThostFtdcSettlementInfoConfirmField(
            BrokerID=BROKER, InvestorID=USER), 3)
        assert spi.take() == ("confirm", 0, exchange.trading_day)

        # The books: several records, or one answer without a record.
        api.ReqQryInstrument(td.CThostFtdcQryInstrumentField(), 4)
        assert query_rows(spi, "instrument") == ["rb2601", "m2601", "IF2601"]
        for request, record, name in [
            ("ReqQryOrder", td.CThostFtdcQryOrderField(), "order"),
            ("ReqQryTrade", td.CThostFtdcQryTradeField(), "trade"),
            ("ReqQryInvestorPosition", td.CThostFtdcQryInvestorPositionField(), "position"),
            ("ReqQryInvestorPositionDetail", td.CThostFtdcQryInvestorPositionDetailField(),
             "detail"),
            ("ReqQryInvestorPositionCombineDetail",
             td.CThostFtdcQryInvestorPositionCombineDetailField(), "combine"),
        ]:
            assert getattr(api, request)(record, 5) == 0
            assert query_rows(spi, name) == [None]
        api.ReqQryTradingAccount(td.CThostFtdcQryTradingAccountField(), 6)
        assert spi.take() == ("account", 1_000_000.0, 1_000_000.0, True)

        def insert(ref, price, request_id):
            return api.ReqOrderInsert(td.CThostFtdcInputOrderField(
                BrokerID=BROKER, InvestorID=USER, UserID=USER, InstrumentID="rb2601",
                ExchangeID="SHFE", OrderRef=str(ref), Direction="0", CombOffsetFlag="0",
                CombHedgeFlag="1", VolumeTotalOriginal=1, LimitPrice=price, OrderPriceType="2",
                TimeCondition="3", VolumeCondition="1", ContingentCondition="1",
                ForceCloseReason="0"), request_id)

        # An order that trades at the best ask.
        assert insert(1, 3505.0, 7) == 0
        assert [spi.take()[:4] for _ in range(4)] == [
            ("rtn_order", "1", "a", 0), ("rtn_order", "1", "3", 0), ("rtn_order", "1", "0", 1),
            ("rtn_trade", "1", 1, 3501.0)]
        # An order that rests, then is cancelled.
        assert insert(2, 3400.0, 8) == 0
        assert [spi.take()[:3] for _ in range(2)] == [("rtn_order", "2", "a"),
                                                       ("rtn_order", "2", "3")]
        assert api.ReqOrderAction(td.CThostFtdcInputOrderActionField(
            BrokerID=BROKER, InvestorID=USER, UserID=USER, ExchangeID="SHFE",
            InstrumentID="rb2601", FrontID=front_id, SessionID=session_id, OrderRef="2",
            ActionFlag="0"), 9) == 0
        assert spi.take()[:3] == ("rtn_order", "2", "5")
        # A refused order.
        exchange.reject_next_order(ErrorID=31, ErrorMsg="CTP:资金不足")
        assert insert(3, 3505.0, 10) == 0
        assert spi.take() == ("insert_refused", "3", 31, 10)
        assert spi.take() == ("insert_error", "3", 31)

        api.ReqQryInvestorPosition(td.CThostFtdcQryInvestorPositionField(), 11)
        assert query_rows(spi, "position") == ["rb2601"]

        # The connection drops with reason 0x1001; the API comes back by itself.
        exchange.trader_front.drop_connections(0x1001)
        assert spi.take() == ("disconnected", 0x1001)
        assert spi.take() == ("connected",)
        _, _, _, new_session, _ = authenticate_and_login(api, spi, 12)
        assert new_session != session_id
        api.ReqQryOrder(td.CThostFtdcQryOrderField(), 14)
        assert query_rows(spi, "order") == ["rb2601", "rb2601"]

        # Market data: log in, subscribe, receive ticks.
        mdapi.Init()
        assert quotes.take() == ("connected",)
        mdapi.ReqUserLogin(md.CThostFtdcReqUserLoginField(BrokerID=BROKER, UserID=USER), 1)
        assert quotes.take() == ("login", 0, exchange.trading_day)
        assert mdapi.SubscribeMarketData(["rb2601"], 1) == 0
        assert quotes.take() == ("sub", "rb2601", 0, True)
        assert quotes.take() == ("tick", "rb2601", 3500.0)
        exchange.publish(tick("rb2601", last=3502.0, volume=101))
        assert quotes.take() == ("tick", "rb2601", 3502.0)
    finally:
        api.Release()
        mdapi.Release()
    assert api.Join() == 0 and mdapi.Join() == 0
