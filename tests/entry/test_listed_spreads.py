"""The demo account's exchange quotes each spread it lists, as an exchange does, so that a session
on it (as the demo and the README's live set-up start one) takes an order on any of them: the
session orders an instrument only on a quote of it."""

import pytest

from live_session import USER, wait_for
from velmora.demo import account

SPREADS = [i["InstrumentID"] for i in account.instruments() if i["ProductClass"] == "3"]


@pytest.mark.parametrize("spread", SPREADS)
@pytest.mark.parametrize("direction", ["Buy", "Sell"])
def test_each_listed_spread_takes_an_order(api, exchange, spread, direction):
    # A spread's price is the difference of its legs' prices: -20 lies within each one's band.
    answer = api.insert_order(dict(InstrumentID=spread, ExchangeID="DCE", Direction=direction,
                                   Offset="Open", Volume=1, LimitPrice=-20.0, HedgeFlag="1",
                                   advanced=None, OrderMemo="", avoid_self_trade=False))
    assert isinstance(answer, dict), answer
    (order_id,) = answer
    # The exchange takes it; it never fills a spread order, so it rests.
    ref = answer[order_id]["OrderRef"]
    assert wait_for(lambda: [o.OrderStatus for o in exchange.orders(USER) if o.OrderRef == ref]
                    == ["3"])
