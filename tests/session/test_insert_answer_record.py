"""What the answer of an insert that trades at once holds: the order record as the book holds it
when the order sender answers. While it shows nothing traded it has no trades and no price; once
it shows a traded volume it has its trades as far as they are booked, and their price once it
holds any."""

from held_account import ORDER, PRICE, exchange, start  # noqa: F401
from live_session import wait_for

BOUND = 30.0
# Buys one lot at the ask: it trades at once.
TAKER = dict(ORDER, LimitPrice=PRICE + 1)


def test_the_answers_of_inserts_that_trade_at_once_hold_trades_only_once_traded(
        start, short_settings):
    short_settings.flow_control_window = 0.01
    api = start()
    for _ in range(20):
        ((oid, record),) = api.insert_order(dict(TAKER)).items()
        if record["VolumeTraded"] == 0:
            assert record["OrderStatus"] in ("a", "3"), record["OrderStatus"]
            assert "trades_list" not in record and "trade_price" not in record
        else:
            # The order's returns were booked before the answer; its fill may not be yet.
            assert record["OrderStatus"] == "0"
            assert len(record["trades_list"]) in (0, 1)
            assert ("trade_price" in record) == bool(record["trades_list"])
            if record["trades_list"]:
                assert record["trade_price"] == PRICE + 1
        assert wait_for(lambda: len(api.get_trade_of_order(oid)) == 1, timeout=BOUND)
