import pytest

import velmora.libs.thostmduserapi as md
import velmora.libs.thosttraderapi as td
import velmora.paper as paper
from velmora.libs import _coretest

from paper_helpers import (APP, AUTH, BROKER, DAY, INSTRUMENTS, PASSWORD, USER,
                           RecordingMdSpi, RecordingTraderSpi, Venue, connected_trader,
                           login)

@pytest.fixture(autouse=True)
def quick_reconnect():
    s = _coretest.settings
    saved = s.ctp_reconnect_interval
    s.ctp_reconnect_interval = 0.02
    yield
    s.ctp_reconnect_interval = saved


@pytest.fixture
def exchange():
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, AppID=APP, AuthCode=AUTH, Balance=1_000_000.0)
    ex.load_instruments(INSTRUMENTS)
    ex.load_margin_rates([dict(InstrumentID="rb", LongMarginRatioByMoney=0.1,
                               ShortMarginRatioByMoney=0.1)])
    ex.load_commission_rates([dict(InstrumentID="rb2601", OpenRatioByMoney=0.0001,
                                   CloseRatioByMoney=0.0001, CloseTodayRatioByMoney=0.0002),
                              dict(InstrumentID="m", OpenRatioByVolume=1.5,
                                   CloseRatioByVolume=1.5, CloseTodayRatioByVolume=0.0)])
    venue = Venue(ex)
    yield venue
    ex.close()


@pytest.fixture
def make_trader(exchange):
    """Connected trader API objects with recording Spis; released at the end."""
    made = []

    def make(front=None, topic=td.THOST_TERT_QUICK, spi_class=RecordingTraderSpi):
        api, spi = connected_trader((front or exchange.trader_front).address, topic, spi_class)
        made.append(api)
        return api, spi

    yield make
    for api in made:
        api.Release()
        api.Join()


@pytest.fixture
def trader(make_trader):
    api, spi = make_trader()
    login(api, spi)
    return api, spi


@pytest.fixture
def make_md(exchange):
    made = []

    def make():
        api = md.CThostFtdcMdApi.CreateFtdcMdApi("", False, False)
        spi = RecordingMdSpi()
        api.RegisterSpi(spi)
        api.RegisterFront(exchange.md_front.address)
        made.append(api)
        return api, spi

    yield make
    for api in made:
        api.Release()
        api.Join()
