"""Front drops and reconnections while orders fill: afterwards no trade is lost or booked twice,
the books equal the exchange's, and every worker still runs."""

from fill_account import quote
from fill_helpers import place
from front_drops import run, settled
from live_session import USER, log_text, wait_for


def test_fills_across_front_drops_are_booked_once(start, exchange):
    api = start()
    result = run(api, exchange, cycles=6)
    assert result == dict(result, settled_cycles=6, settled=True, lost=0, extra=0,
                          orders_equal=True, details_equal=True,
                          workers_alive=True)
    # Every trade of the exchange: the loaded day and two per cycle.
    assert result["exchange_trades"] == 12
    assert "处理出错" not in log_text(api)


def test_a_fill_between_the_trade_and_detail_answers_of_a_start_up_is_booked_once(start,
                                                                                   exchange):
    api = start()
    # A close that rests above the bid until the next tick meets it (a close: booked twice it
    # would take lots from the details again, where an opening would find its detail there).
    oid = place(api, exchange, "rb2601", "Sell", "Close", 1, price=3500.0)
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "3")
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: not api._is_login)
    loaded = log_text(api).count(" -查询成交单成功")
    # The start-up asks for trades, then positions (held back until the fill), then details: the
    # fill comes after the trade answer and before the detail answer, which holds it.
    exchange.withhold_answer("ReqQryInvestorPosition")
    exchange.restore()
    assert wait_for(lambda: log_text(api).count(" -查询成交单成功") > loaded)
    traded = len(exchange.trades(USER))
    exchange.publish(dict(quote("rb2601"), BidPrice1=3500.0))
    assert wait_for(lambda: len(exchange.trades(USER)) > traded)
    exchange.release_answers("ReqQryInvestorPosition")
    assert settled(api, exchange)
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "0")
    assert log_text(api).count(" -收到成交回报:") == 0
    # The trade consumer writes its line once it has taken the return, which a slow build may do
    # after the books have settled.
    assert wait_for(lambda: "在持仓明细查询之前到达,已计入持仓明细,只记入成交单" in log_text(api))
    # Whichever of the order's return and its trade was handled first, the order gets its price.
    [trade] = [t for t in api._TradeDict.values() if t["OrderSysID"] == api._OrderDict[oid][
        "OrderSysID"]]
    assert wait_for(lambda: api._OrderDict[oid].get("trade_price") == trade["Price"])
