"""Dropped connections, automatic reconnection and front selection."""

import velmora.libs.thosttraderapi as td

from conftest import login
from paper_helpers import next_event, no_event


def test_drop_and_reconnect(exchange, trader):
    api, spi = trader
    exchange.trader_front.drop_connections(0x1001)
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1001,)
    assert api.ReqQryOrder(td.CThostFtdcQryOrderField(), 9) == -1
    # The API reconnects by itself; the session starts again from authentication.
    next_event(spi, "OnFrontConnected")
    assert api.ReqQryOrder(td.CThostFtdcQryOrderField(), 10) == 0
    _, (rec, info, _, _) = next_event(spi, "OnRspQryOrder")
    assert (rec, info["ErrorID"]) == (None, 6)  # not logged in on the new connection


def test_front_down_until_restored(exchange, trader):
    api, spi = trader
    exchange.drop_connections(reason=0x2001, reconnect=False)
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x2001,)
    # Each failed attempt is reported.
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1001,)
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1001,)
    exchange.restore()
    while spi.events.get(timeout=5)[0] != "OnFrontConnected":
        pass


def test_answers_of_a_dropped_connection_are_lost(exchange, trader):
    api, spi = trader
    exchange.delay_answer("ReqQryTrade", 0.05)
    api.ReqQryTrade(td.CThostFtdcQryTradeField(), 3)
    exchange.trader_front.drop_connections(0x1002)
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1002,)
    assert next_event(spi)[0] == "OnFrontConnected"
    assert no_event(spi, wait=0.1)


def test_second_front_takes_over(exchange, make_trader):
    spare = exchange.open_trader_front()
    api, spi = make_trader()
    api.RegisterFront(spare.address)
    exchange.trader_front.close()
    rec = login(api, spi)
    assert rec["FrontID"] == 1
    info = td.CThostFtdcFrontInfoField()
    api.GetFrontInfo(info)
    assert info.FrontAddr == spare.address


def test_closing_the_exchange_disconnects(exchange, trader):
    api, spi = trader
    exchange.close()
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1001,)
