"""The market-data front: login, subscriptions, ticks published or replayed."""

import polars as pl
import pytest

import velmora.libs.thostmduserapi as md

from paper_helpers import DAY, tick
from paper_helpers import BROKER, USER, next_event, no_event


def md_login(api, spi):
    api.Init()
    next_event(spi, "OnFrontConnected")
    assert api.ReqUserLogin(md.CThostFtdcReqUserLoginField(BrokerID=BROKER, UserID=USER), 1) == 0
    return next_event(spi, "OnRspUserLogin")[1]


@pytest.fixture
def md_session(make_md):
    api, spi = make_md()
    rec, info, rid, last = md_login(api, spi)
    assert (rec["TradingDay"], info["ErrorID"], rid, last) == (DAY, 0, 1, True)
    return api, spi


def test_subscribe_answers_then_latest_tick(exchange, md_session):
    api, spi = md_session
    assert api.GetTradingDay() == DAY
    exchange.publish(tick("rb2601", last=3500.0))
    assert api.SubscribeMarketData([b"rb2601", "m2601"], 2) == 0
    answers = [next_event(spi, "OnRspSubMarketData")[1] for _ in range(2)]
    assert [(a[0]["InstrumentID"], a[1]["ErrorID"], a[3]) for a in answers] == [
        ("rb2601", 0, False), ("m2601", 0, True)]
    (quote,) = next_event(spi, "OnRtnDepthMarketData")[1]
    assert (quote["InstrumentID"], quote["LastPrice"], quote["TradingDay"]) == (
        "rb2601", 3500.0, DAY)
    assert no_event(spi)


def test_ticks_reach_subscribers_until_unsubscribed(exchange, md_session):
    api, spi = md_session
    api.SubscribeMarketData(["m2601"], 1)
    next_event(spi, "OnRspSubMarketData")
    exchange.publish(tick("rb2601"))  # not subscribed
    exchange.publish(tick("m2601", last=2801.0, volume=5))
    (quote,) = next_event(spi, "OnRtnDepthMarketData")[1]
    assert (quote["InstrumentID"], quote["LastPrice"], quote["Volume"]) == ("m2601", 2801.0, 5)
    assert api.UnSubscribeMarketData(["m2601"], 1) == 0
    rec, info, _, last = next_event(spi, "OnRspUnSubMarketData")[1]
    assert (rec["InstrumentID"], info["ErrorID"], last) == ("m2601", 0, True)
    exchange.publish(tick("m2601", last=2802.0))
    assert no_event(spi)


def test_replay_of_a_frame(exchange, md_session):
    api, spi = md_session
    api.SubscribeMarketData(["m2601"], 1)
    next_event(spi, "OnRspSubMarketData")
    frame = pl.DataFrame({"InstrumentID": ["m2601"] * 3, "LastPrice": [1.0, 2.0, 3.0],
                          "Volume": [1, 2, 3], "UpdateTime": ["09:00:01", "09:00:02", "09:00:03"],
                          "datetime": ["a", "b", "c"]})  # a column that is no field: ignored
    exchange.replay(frame)
    got = [next_event(spi, "OnRtnDepthMarketData")[1][0] for _ in range(3)]
    assert [(q["LastPrice"], q["UpdateTime"]) for q in got] == [
        (1.0, "09:00:01"), (2.0, "09:00:02"), (3.0, "09:00:03")]


def test_subscription_before_login_is_answered_with_an_error(make_md):
    api, spi = make_md()
    api.Init()
    next_event(spi, "OnFrontConnected")
    api.SubscribeMarketData(["m2601"], 1)
    rec, info, _, last = next_event(spi, "OnRspSubMarketData")[1]
    assert (rec["InstrumentID"], last) == ("m2601", True) and info["ErrorID"] != 0


def test_refused_login_and_forced_return_code(exchange, make_md):
    exchange.refuse_login(ErrorID=3, ErrorMsg="no", front="md")
    exchange.set_return_code("SubscribeMarketData", -3)
    api, spi = make_md()
    _, info, _, _ = md_login(api, spi)
    assert info == {"ErrorID": 3, "ErrorMsg": "no"}
    assert api.SubscribeMarketData(["m2601"], 1) == -3


def test_unconnected_api_returns_minus_one():
    api = md.CThostFtdcMdApi.CreateFtdcMdApi("", False, False, True)
    assert api.SubscribeMarketData(["m2601"], 1) == -1
    assert api.ReqUserLogin(md.CThostFtdcReqUserLoginField(), 1) == -1
    api.Release()
