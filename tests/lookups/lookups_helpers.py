"""Fixture books for the lookup suites: small order and trade books built from dicts on a ledger
of the test module, without a session."""

import copy

from velmora.libs import _coretest


def order(oid, ins="rb2601", status="1", offset="0", direction="0", memo="", exchange="SHFE",
          sys_id="", traded=0, **kw):
    return dict(order_id=oid, InstrumentID=ins, OrderStatus=status, CombOffsetFlag=offset,
                Direction=direction, OrderMemo=memo, ExchangeID=exchange, OrderSysID=sys_id,
                VolumeTraded=traded, **kw)


def trade(tid, sys_id, volume, price=100.0, ins="rb2601", exchange="SHFE", direction="0",
          date="20261212", time="09:30:00", trade_id=None, **kw):
    return dict(trade_id=trade_id or f"{exchange}_{sys_id}_{tid}", TradeID=tid,
                OrderSysID=sys_id, ExchangeID=exchange, InstrumentID=ins, Volume=volume,
                Price=price, Direction=direction, TradeDate=date, TradeTime=time, **kw)


def books(orders=(), trades=(), instruments=None, details=(), combines=()):
    """A ledger holding the given records, each under its own id."""
    b = _coretest.lookups.Books()
    b.set_orders({o["order_id"]: o for o in orders})
    b.set_trades({t["trade_id"]: t for t in trades})
    b.set_instruments({i: dict(InstrumentID=i, ExchangeID=x) for i, x in (instruments or {}).items()})
    b.set_details({f"d{n}": d for n, d in enumerate(details)})
    b.set_combines({f"c{n}": c for n, c in enumerate(combines)})
    return b


def assert_copies_leave_book(b, results):
    """Changing every returned record, nested trades included, leaves the books as they were."""
    before = copy.deepcopy((b.orders(), b.trades()))
    for r in results:
        for t in r.get("trades_list") or []:
            t["Volume"] = -1
        r["InstrumentID"] = "changed"
    assert (b.orders(), b.trades()) == before
