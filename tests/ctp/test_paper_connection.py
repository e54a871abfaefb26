"""Dropped connections, automatic reconnection and front selection."""

import gc
import subprocess
import sys
import threading
import weakref

import pytest

import velmora.libs.thosttraderapi as td
import velmora.paper as paper

from paper_helpers import DAY, login
from paper_helpers import EVENT_WAIT, RecordingTraderSpi, next_event, no_event


def test_drop_and_reconnect(exchange, trader):
    api, spi = trader
    exchange.trader_front.drop_connections(0x1001, reconnect=False)
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1001,)
    assert api.ReqQryOrder(td.CThostFtdcQryOrderField(), 9) == -1
    exchange.trader_front.restore()
    # The API reconnects by itself; the session starts again from authentication.
    while spi.events.get(timeout=EVENT_WAIT)[0] != "OnFrontConnected":
        pass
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


def test_callback_error_is_reported_and_the_thread_goes_on(exchange, make_trader, monkeypatch):
    reported = []
    seen = threading.Event()

    def hook(unraisable):
        reported.append(unraisable.exc_value)
        seen.set()

    monkeypatch.setattr("sys.unraisablehook", hook)

    class Failing(RecordingTraderSpi):
        def OnFrontConnected(self):
            raise ValueError("strategy bug")

    api, spi = make_trader(spi_class=Failing)
    api.Init()
    assert seen.wait(EVENT_WAIT)
    exchange.trader_front.drop_connections(0x1001)
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1001,)
    assert isinstance(reported[0], ValueError)


def test_release_from_inside_a_callback(make_trader):
    released = threading.Event()

    class ReleasesItself(RecordingTraderSpi):
        def OnFrontConnected(self):
            self.api.Release()
            released.set()

    api, spi = make_trader(spi_class=ReleasesItself)
    spi.api = api
    api.Init()
    assert released.wait(EVENT_WAIT)
    assert api.Join() == 0
    assert api.ReqQryOrder(td.CThostFtdcQryOrderField(), 1) == -1


def test_join_waits_for_release(trader):
    api, spi = trader
    joined = threading.Event()
    t = threading.Thread(target=lambda: (api.Join(), joined.set()))
    t.start()
    assert not joined.wait(0.05)
    api.Release()
    assert joined.wait(EVENT_WAIT)
    t.join()


def test_api_keeps_its_spi_until_release(exchange):
    api = td.CThostFtdcTraderApi.CreateFtdcTraderApi("")
    spi = RecordingTraderSpi()
    events = spi.events
    spi.api = api  # a session that is its own Api's Spi holds the Api
    api.RegisterSpi(spi)
    api.RegisterFront(exchange.trader_front.address)
    gone = weakref.ref(spi)
    del spi
    gc.collect()
    api.Init()
    assert events.get(timeout=EVENT_WAIT)[0] == "OnFrontConnected"
    api.Release()
    del api
    gc.collect()
    assert gone() is None


def test_exit_without_release_is_clean(exchange):
    script = f"""
import threading
import velmora.libs.thosttraderapi as td
# The front lives in the parent process: here every attempt fails, and the
# callback thread keeps calling into Python while the interpreter exits.
called = threading.Event()
class Spi(td.CThostFtdcTraderSpi):
    def OnFrontDisconnected(self, nReason):
        called.set()
api = td.CThostFtdcTraderApi.CreateFtdcTraderApi("")
spi = Spi()
spi.api = api
api.RegisterSpi(spi)
api.RegisterFront("{exchange.trader_front.address}")
api.Init()
assert called.wait({EVENT_WAIT})
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=EVENT_WAIT * 6)
    assert (done.returncode, done.stderr) == (0, "")


@pytest.mark.parametrize("port", [-1, 65536, 70000])
def test_front_port_out_of_range_is_refused(port):
    ex = paper.Exchange(DAY)
    try:
        with pytest.raises(RuntimeError, match="port out of range"):
            ex.open_trader_front(port)
    finally:
        ex.close()
