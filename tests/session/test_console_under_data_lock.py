"""The session writes most console lines under data_lock, as it writes its log: a console that
takes no more output holds the lock for as long, and with it every call that needs the lock."""

import sys

from held_account import ORDER, PRICE, exchange, start  # noqa: F401
from live_session import USER, HeldConsole, in_threads, on_one_lock, wait_for

BID = dict(ORDER, LimitPrice=PRICE - 10)  # rests at the exchange
# The order-return consumer prints an exchange's refusal of an insert while it holds the lock.
REFUSAL = " -OnRspOrderInsert报单失败,"
BOUND = 30.0


def test_a_console_that_blocks_under_data_lock_holds_up_inserts_cancels_and_book_reads(
        start, exchange, monkeypatch):
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote)
    (oid,) = api.insert_order(dict(BID))
    assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip())
    console = HeldConsole(sys.stdout, REFUSAL)
    monkeypatch.setattr(sys, "stdout", console)
    placed = len(exchange.orders(USER))
    exchange.reject_next_order(31, "CTP:资金不足")
    # Its caller may wait for the lock too: the insert is booked under it.
    refusing, _ = in_threads({"refused": lambda: api.insert_order(dict(BID))})
    threads = []
    try:
        # The refusal's line is being printed, under the lock.
        assert console.holding.wait(BOUND)
        threads, got = in_threads({
            "insert": lambda: api.insert_order(dict(BID)),
            "cancel": lambda: api.cancel_order({"order_id": oid, "OrderMemo": ""}),
            "funds": api.get_account,
            "orders": lambda: oid in api._OrderDict})
        # Each waits for the lock (the insert and the cancel up to their time-out, the reads up
        # to the query's); none comes back, and nothing reaches the exchange.
        assert wait_for(lambda: on_one_lock(threads), timeout=BOUND)
        assert got == {}
        assert len(exchange.orders(USER)) == placed
    finally:
        console.go.set()
        for t in [*refusing, *threads]:
            t.join(BOUND)
    # Once the console takes output again, each goes through.
    assert set(got) == {"insert", "cancel", "funds", "orders"}
    assert got["cancel"] == {oid: "vmtrd撤单已报送"}
    assert isinstance(got["insert"], dict) and got["orders"] is True
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "5", timeout=BOUND)
