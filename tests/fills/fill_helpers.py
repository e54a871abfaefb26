"""Placing orders that fill on the paper exchange, and the session's books set beside the
exchange's own: position details, positions by side and age, and funds."""

import os

import pytest

from fill_account import MARKET
from live_session import USER, as_dict, wait_for

ORDER = dict(HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False)


def place(api, exchange, iid, direction, offset, volume, price=None):
    """An order at the touch, which the exchange fills at once (unless a price is given); its
    order_id."""
    ex = exchange_of(iid)
    price = quote_side(iid, direction) if price is None else price
    answer = api.insert_order(dict(ORDER, InstrumentID=iid, ExchangeID=ex, Direction=direction,
                                   Offset=offset, Volume=volume, LimitPrice=price))
    assert isinstance(answer, dict), answer
    (oid,) = answer
    return oid


def hold_combined(exchange, spread, legs):
    """Loads `legs`, two details, as the two sides of one combination of `spread` that holds
    all their lots."""
    exchange.load_position_details(USER, legs)
    exchange.load_combine_details(USER, [
        dict(ComTradeID="1", CombInstrumentID=spread, LegID=n, TotalAmt=d["Volume"],
             **{k: d[k] for k in ("InstrumentID", "ExchangeID", "Direction", "OpenDate",
                                  "TradeID")}) for n, d in enumerate(legs)])


def exchange_of(iid):
    return MARKET[iid][0]


def quote_side(iid, direction):
    p = MARKET[iid][1]
    return p + 1 if direction == "Buy" else p - 1


def detail_key(d):
    return (d["InstrumentID"], d["Direction"], d["OpenDate"], d["TradeID"])


# CloseVolume and CloseAmount are the exchange's own counts: the session's close leaves them.
DETAIL_FIELDS = ("Volume", "TimeFirstVolume", "CloseProfitByDate", "CloseProfitByTrade",
                 "Margin")


def details_of(records):
    return {detail_key(d): {f: pytest.approx(d[f]) if isinstance(d[f], float) else d[f]
                            for f in DETAIL_FIELDS}
            for d in records if d["Volume"] > 0 or d["CloseProfitByTrade"]}


def exchange_details(exchange):
    return details_of([as_dict(d) for d in exchange.position_details(USER)])


def session_details(api):
    with api.data_lock:
        return details_of(list(api._PositionDetailDict.values()))


def details_match(api, exchange):
    """Asserts the session's details equal the exchange's once its trades are booked: a trade is
    in the trade book before its order comes and its booking is done."""
    wait_for(lambda: session_details(api) == exchange_details(exchange), timeout=10.0)
    assert session_details(api) == exchange_details(exchange)


def exchange_sides(exchange, iid):
    """{(side, "today"|"his"): lots} of the exchange's position records."""
    out = {}
    for p in map(as_dict, exchange.positions(USER)):
        if p["InstrumentID"] != iid or not p["Position"]:
            continue
        side = "long" if p["PosiDirection"] == "2" else "short"
        out[(side, "today")] = out.get((side, "today"), 0) + p["TodayPosition"]
        out[(side, "his")] = out.get((side, "his"), 0) + p["Position"] - p["TodayPosition"]
    return {k: v for k, v in out.items() if v}


def session_sides(api, iid):
    pos = api.get_position(iid)
    out = {(side, age): pos[f"pos_{side}_{age}"] for side in ("long", "short")
           for age in ("today", "his")}
    return {k: v for k, v in out.items() if v}


FUNDS = ("Balance", "Available", "CurrMargin", "Commission", "CloseProfit", "PositionProfit")


def same_funds(session, exchange):
    return all(session[k] == pytest.approx(exchange[k], abs=1e-6) for k in FUNDS)


def settled(api, exchange, trades):
    """True once the session holds the exchange's trades and its funds equal the exchange's."""
    def done():
        with api.data_lock:
            booked = len(api._TradeDict) >= trades
            funds = dict(api._AccountDict)
        return booked and same_funds(funds, as_dict(exchange.funds(USER)))
    return wait_for(done, timeout=10.0)


class Events:
    """The events a session pushes, gathered as they come."""

    def __init__(self, api):
        self.chan, self.seen = api._Notify["rtn_queue"], []

    def drain(self):
        while True:
            try:
                self.seen.append(self.chan.get_nowait())
            except Exception:
                return self.seen

    def booking_of(self, trade_id, iid):
        """The kinds of the trade consumer's pushes for the trade: its position events (one
        instrument each), then the funds, then the trade."""
        assert wait_for(lambda: any(trade_id in e.get("trade", {}) for e in self.drain()))
        seen = self.drain()
        at = next(i for i, e in enumerate(seen) if trade_id in e.get("trade", {}))
        before = seen[:at]
        accounts = [i for i, e in enumerate(before) if "account" in e]
        assert accounts, f"no funds pushed before the trade {trade_id}: {before}"
        account = accounts[-1]
        own_pos = [i for i, e in enumerate(before) if list(e.get("pos", {})) == [iid]]
        return own_pos, account, at


def book_file(api, name):
    path = os.path.join(api._logfile, name)
    return open(path, encoding="utf-8").read() if os.path.exists(path) else ""
