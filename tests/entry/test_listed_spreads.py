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
    # A spread's price is the difference of its legs' prices: -20 and 0 lie within each one's
    # band, and short of where its legs' quotes cross (bought at -8 or -16, sold at -12 or -24).
    price = -20.0 if direction == "Buy" else 0.0
    answer = api.insert_order(dict(InstrumentID=spread, ExchangeID="DCE", Direction=direction,
                                   Offset="Open", Volume=1, LimitPrice=price, HedgeFlag="1",
                                   advanced=None, OrderMemo="", avoid_self_trade=False))
    assert isinstance(answer, dict), answer
    (order_id,) = answer
    # The exchange takes it, and it rests: its legs' quotes do not cross its price.
    ref = answer[order_id]["OrderRef"]
    assert wait_for(lambda: [o.OrderStatus for o in exchange.orders(USER) if o.OrderRef == ref]
                    == ["3"])


@pytest.mark.parametrize("one, two, stamp", [
    (("09:30:00", 0), ("09:31:00", 0), ("09:31:00", 0)),
    (("09:31:00", 0), ("09:30:00", 0), ("09:31:00", 0)),
    (("09:31:00", 500), ("09:31:00", 200), ("09:31:00", 500)),
    (("09:31:00", 200), ("09:31:00", 500), ("09:31:00", 500)),
], ids=["leg two later", "leg one later", "leg one's millisecond later",
        "leg two's millisecond later"])
def test_a_spread_quote_is_as_new_as_its_later_leg(one, two, stamp):
    # The paper exchange's clock is its last quote's time: a spread quote older than the leg
    # just published would turn it back.
    legs = {q["InstrumentID"]: q for q in account.quotes()}
    for leg, (time, ms) in (("m2601", one), ("m2605", two)):
        legs[leg] = dict(legs[leg], UpdateTime=time, UpdateMillisec=ms)
    (spread,) = [q for q in account.spread_quotes(legs) if q["InstrumentID"] == "SP m2601&m2605"]
    assert (spread["UpdateTime"], spread["UpdateMillisec"]) == stamp


@pytest.mark.parametrize("spread, split", [
    ("SP m2601&m2605", False),  # the account's combination of it held
    ("SP m2601&m2605", True),   # split up: its details are held with no lots
    ("SP a2601&a2605", False),  # no combination of it: its first leg's rates
], ids=["combined", "split", "never combined"])
def test_a_resting_spread_order_freezes_margin_and_a_commission_never_negative(api, exchange,
                                                                               spread, split):
    if split:
        assert api.insert_comb_action(dict(InstrumentID=spread, ExchangeID="DCE", Volume=4,
                                           Direction="Buy", CombDirection="UnComb",
                                           HedgeFlag="1")) is True
    totals = api.get_frozen_margin("", True), api.get_frozen_commission("", True)
    answer = api.insert_order(dict(InstrumentID=spread, ExchangeID="DCE", Direction="Buy",
                                   Offset="Open", Volume=1, LimitPrice=-10.0, HedgeFlag="1",
                                   advanced=None, OrderMemo="", avoid_self_trade=False))
    (order_id,) = answer
    assert wait_for(lambda: api._OrderDict[order_id]["OrderStatus"] == "3")
    # The margin: at the dearer leg's price, 10 units a lot, 0.12 of the money (the rates of
    # the combination details and of the first leg alike). The commission: 0.0001 of the money
    # at the size of the spread's own price, -10.
    dearer = max(account.QUOTED[leg] for leg in spread.split(" ")[1].split("&"))
    margin, commission = dearer * 10 * 0.12, 10 * 10 * 0.0001
    assert api.get_frozen_margin(spread, True) == pytest.approx(margin)
    assert api.get_frozen_commission(spread, True) == pytest.approx(commission)
    assert api.get_frozen_commission(spread) == pytest.approx(commission)
    assert api.get_frozen_margin("", True) == pytest.approx(totals[0] + margin)
    assert api.get_frozen_commission("", True) == pytest.approx(totals[1] + commission)
