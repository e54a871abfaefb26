"""An exchange combination formed and then split, as the order-return consumer books an accepted
action: contracts, margins and the profits that move with them between the plain details and
the leg details."""

import pytest

from trade_booking_helpers import EARLIER, booking, book, detail, instrument

PROFITS = ["PositionProfitByDate", "PositionProfitByTrade", "CloseProfitByDate",
           "CloseProfitByTrade"]
SPREAD = "SP x&y"
RATES = {"x": dict(LongMarginRatioByMoney=0.1, LongMarginRatioByVolume=5.0),
         "y": dict(ShortMarginRatioByMoney=0.2, ShortMarginRatioByVolume=0.0)}


def held(InstrumentID, Direction, TradeID, OpenPrice, ExchangeID, profits):
    d = detail(TradeID, EARLIER, 4, OpenPrice, Direction=Direction, InstrumentID=InstrumentID,
               ExchangeID=ExchangeID, Margin=1200.0, ExchMargin=1000.0)
    d.update(zip(PROFITS, profits))
    return d


def books(ExchangeID):
    ins = {i: instrument(i, ExchangeID) for i in ("x", "y")}
    details = book(held("x", "0", "11", 3000.0, ExchangeID, (200.0, 240.0, 400.0, 480.0)),
                   held("y", "1", "12", 3100.0, ExchangeID, (-100.0, -120.0, 300.0, 360.0)))
    return ins, details


def action(ExchangeID, CombDirection, Volume):
    return dict(InstrumentID=SPREAD, ExchangeID=ExchangeID, Direction="0",
                CombDirection=CombDirection, Volume=Volume, ActionStatus="b", BrokerID="b",
                InvestorID="u", HedgeFlag="1", TradingDay="20260105", ComTradeID="")


def of(details, InstrumentID, TradeType):
    (d,) = [d for d in details.values()
            if d["InstrumentID"] == InstrumentID and d["TradeType"] == TradeType]
    return d


def totals(details, InstrumentID):
    return [sum(d[f] for d in details.values() if d["InstrumentID"] == InstrumentID)
            for f in PROFITS]


def run(ins, details, combine, act):
    got = booking.comb_action(ins, details, combine, act, margins=RATES)
    assert got["refused"] is None and got["skipped"] == []
    return got["details"], got["combine_details"]


@pytest.mark.parametrize("ExchangeID", ["SHFE", "INE", "CFFEX", "CZCE"])
def test_the_moved_contracts_take_their_share_of_the_profits_both_ways(ExchangeID):
    ins, details = books(ExchangeID)
    start = {i: totals(details, i) for i in ("x", "y")}
    formed, combine = run(ins, details, {}, action(ExchangeID, "0", 2))
    plain, leg = of(formed, "x", "0"), of(formed, "x", "4")
    assert (plain["Volume"], leg["Volume"]) == (2, 2)
    assert [plain[f] for f in PROFITS] == [leg[f] for f in PROFITS] == [100.0, 120.0, 200.0, 240.0]
    # The plain detail gives up the margin of the lots it lost; the combination holds theirs.
    assert (plain["Margin"], plain["ExchMargin"], leg["Margin"]) == (600.0, 500.0, 0.0)
    margins = {c["InstrumentID"]: c["Margin"] for c in combine.values()}
    assert margins == {"x": (3000.0 * 10 * 0.1 + 5.0) * 2, "y": 3100.0 * 10 * 0.2 * 2}
    assert {i: totals(formed, i) for i in ("x", "y")} == start

    # Two of the combined lots back: the leg detail's profits go with them.
    split, combine = run(ins, formed, combine, action(ExchangeID, "1", 2))
    plain, leg = of(split, "x", "0"), of(split, "x", "4")
    assert (plain["Volume"], leg["Volume"]) == (4, 0)
    assert [plain[f] for f in PROFITS] == [200.0, 240.0, 400.0, 480.0]
    assert [leg[f] for f in PROFITS] == [0.0] * 4
    assert plain["Margin"] == 600.0 + (3000.0 * 10 * 0.1 + 5.0) * 2
    assert [c["TotalAmt"] for c in combine.values()] == [0, 0]
    assert [c["Margin"] for c in combine.values()] == [0.0, 0.0]
    assert {i: totals(split, i) for i in ("x", "y")} == start


@pytest.mark.parametrize("ExchangeID", ["DCE", "GFEX"])
def test_dalian_and_guangzhou_start_the_receiving_detail_at_zero(ExchangeID):
    ins, details = books(ExchangeID)
    formed, combine = run(ins, details, {}, action(ExchangeID, "0", 2))
    assert [of(formed, "x", "4")[f] for f in PROFITS] == [0.0] * 4
    assert [of(formed, "x", "0")[f] for f in PROFITS] == [100.0, 120.0, 200.0, 240.0]
    split, _ = run(ins, formed, combine, action(ExchangeID, "1", 1))
    assert [of(split, "x", "0")[f] for f in PROFITS] == [100.0, 120.0, 200.0, 240.0]
