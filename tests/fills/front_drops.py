"""Front drops and reconnections while orders fill: some fills while the front is down, some
while the session starts up again, some after it has; orders half filled across each drop.
Shared by the test (a few cycles) and bench/fill_reliability.py (many)."""

import time

from fill_account import MARKET, quote
from fill_helpers import exchange_details, place, session_details
from live_session import USER, as_dict, wait_for, workers


def exchange_trade_ids(exchange):
    return {f"{t.ExchangeID}_{t.OrderSysID}_{t.TradeID}" for t in exchange.trades(USER)}


def exchange_orders(exchange):
    """{order_id: (status, traded volume)} of every order as the exchange holds it."""
    return {f"{o.FrontID}_{o.SessionID}_{o.OrderRef}": (o.OrderStatus, o.VolumeTraded)
            for o in exchange.orders(USER)}


def session_orders(api):
    with api.data_lock:
        return {k: (o["OrderStatus"], o["VolumeTraded"]) for k, o in api._OrderDict.items()}


def settled(api, exchange, timeout=20.0):
    """True once the logged-in session holds every trade of the exchange and its details equal
    the exchange's."""
    def done():
        if not api._is_login:
            return False
        with api.data_lock:
            held = set(api._TradeDict)
        return held == exchange_trade_ids(exchange) and (
            session_details(api) == exchange_details(exchange))
    return wait_for(done, timeout=timeout, step=0.01)


def cycle(api, exchange, k, lots=2):
    """One order of `lots` lots, one filled at once and the rest after a drop of the front: while
    it is down (k % 3 == 0), while the session starts up again (1) or once it has (2). Even
    cycles open, odd ones close today's lots again."""
    iid = "rb2601" if k % 4 < 2 else "m2605"
    direction, offset = ("Buy", "Open") if k % 2 == 0 else ("Sell", "CloseToday")
    price = MARKET[iid][1] + (1 if direction == "Buy" else -1)
    exchange.partly_fill_next_order(1, price)
    place(api, exchange, iid, direction, offset, lots)
    # The first lot's returns may still be on their way: the drop falls mid-fill.
    time.sleep(0.001 * (k % 4))
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: not api._is_login)
    if k % 3 == 0:
        exchange.publish(quote(iid))
        exchange.restore()
    elif k % 3 == 1:
        exchange.restore()
        time.sleep(0.002 * (k % 7))
        exchange.publish(quote(iid))
    else:
        exchange.restore()
        assert wait_for(lambda: api._is_login, timeout=10.0)
        exchange.publish(quote(iid))
    return settled(api, exchange)


def alive(api):
    """{worker: running} of the session's long-lived workers (the first connection's watchdog
    ends once the front has connected)."""
    return {name: t.is_alive() for name, t in workers(api).items() if name != "init_queue"}


def run(api, exchange, cycles, lots=2):
    """The cycles on a started session; a summary of what the books show after them."""
    settled_cycles = sum(bool(cycle(api, exchange, k, lots)) for k in range(cycles))
    ok = settled(api, exchange)
    with api.data_lock:
        held = set(api._TradeDict)
    theirs = exchange_trade_ids(exchange)
    orders_equal = wait_for(lambda: session_orders(api) == exchange_orders(exchange))
    stale = {k: (v, exchange_orders(exchange).get(k)) for k, v in session_orders(api).items()
             if v != exchange_orders(exchange).get(k)}
    return dict(cycles=cycles, settled_cycles=settled_cycles, settled=ok,
                exchange_trades=len(theirs), lost=len(theirs - held), extra=len(held - theirs),
                orders=len(exchange_orders(exchange)),
                orders_equal=orders_equal, stale_orders=len(stale),
                details_equal=session_details(api) == exchange_details(exchange),
                workers_alive=all(alive(api).values()),
                funds=as_dict(exchange.funds(USER))["Balance"])
