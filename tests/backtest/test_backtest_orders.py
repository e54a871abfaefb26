"""Orders of a backtest against its seeded books: the rates it answers from the instrument
records, the checks that refuse an order, the fill booked into the position record, the order
and trade records, and the commission the report and the commission lookups agree on."""

import pytest

from backtest_books import (BALANCE, DAY1, DAY2, at, bench, order, quote, refused, same)

NEXT_DAY = quote("rb2610", 3500.0, day=DAY2)


def test_rates_from_the_instrument_records():
    b = bench()
    assert b.margin("rb2610") == dict(LongMarginRatioByMoney=0.1, ShortMarginRatioByMoney=0.1,
                                      LongMarginRatioByVolume=0.0, ShortMarginRatioByVolume=0.0)
    assert b.commission("rb2610") == dict(
        OpenRatioByMoney=0.0, OpenRatioByVolume=3.0, CloseRatioByMoney=0.0,
        CloseRatioByVolume=3.0, CloseTodayRatioByMoney=0.0, CloseTodayRatioByVolume=3.0)
    option = "m2609-C-3000"
    assert b.option_commission(option) == dict(
        OpenRatioByMoney=0.0, OpenRatioByVolume=2.0, CloseRatioByMoney=0.0,
        CloseRatioByVolume=1.0, CloseTodayRatioByMoney=0.0, CloseTodayRatioByVolume=0.5,
        StrikeRatioByMoney=0.0, StrikeRatioByVolume=1.0)
    assert b.option_trade_cost(option, 12.0)["MiniMargin"] == 500.0
    # An unknown instrument answers zeros; an option's commission none.
    assert b.commission("nope")["OpenRatioByVolume"] == 0.0
    assert b.option_commission("nope") == {}
    # The seeded records keep the option's commission ratio out of its margin ratios.
    assert b.position("rb2610")["margin_rate_long"] == 0.1
    p = b.position(option)
    assert (p["ins_class"], p["margin_rate_long"], p["CloseTodayRatioByVolume"]) == \
        ("CALL", 0.0, 0.5)


def held(b, instrument):
    p = b.position(instrument)
    return p["pos_long"], p["pos_long_today"], p["pos_long_his"]


# Each case: orders filled first (a None marks the quote of the next trading day), the order in
# question, and either its refusal or the long side's (total, today, earlier) after it.
CASES = {
    "shfe-close-today": ([order("rb2610", "Buy", "Open", 3, 3500.0)],
                         order("rb2610", "Sell", "CloseToday", 2, 3510.0), (1, 1, 0)),
    "shfe-close-earlier": ([order("rb2610", "Buy", "Open", 3, 3500.0), None,
                            order("rb2610", "Buy", "Open", 1, 3520.0, day=DAY2)],
                           order("rb2610", "Sell", "Close", 3, 3510.0, day=DAY2), (1, 1, 0)),
    "shfe-close-of-today-only": (
        [order("rb2610", "Buy", "Open", 2, 3500.0)],
        order("rb2610", "Sell", "Close", 1, 3510.0),
        refused(":rb2610多头平昨仓数量超过可用昨持仓量,可用:0")),
    "shfe-close-today-after-roll": (
        [order("rb2610", "Buy", "Open", 2, 3500.0), None],
        order("rb2610", "Sell", "CloseToday", 1, 3510.0, day=DAY2),
        refused(":rb2610多头平今仓数量超过可用今持仓量,可用:0")),
    "shfe-close-yesterday-checked": (
        [order("rb2610", "Buy", "Open", 2, 3500.0), None],
        order("rb2610", "Sell", "CloseYesterday", 3, 3510.0, day=DAY2),
        refused(":rb2610多头平昨仓数量超过可用昨持仓量,可用:2")),
    "dce-close-takes-the-oldest-first": (
        [order("m2609", "Buy", "Open", 2, 3000.0), None,
         order("m2609", "Buy", "Open", 1, 3010.0, day=DAY2)],
        order("m2609", "Sell", "Close", 2, 3020.0, day=DAY2), (1, 1, 0)),
    "dce-close-today-of-all": (
        [order("m2609", "Buy", "Open", 2, 3000.0), None],
        order("m2609", "Sell", "CloseToday", 2, 3020.0, day=DAY2), (0, 0, 0)),
    "dce-over-close": ([order("m2609", "Buy", "Open", 2, 3000.0)],
                       order("m2609", "Sell", "Close", 3, 3020.0),
                       refused(":m2609多头平仓数量超过可用持仓量,可用:2")),
    "close-of-a-flat-side": ([order("m2609", "Buy", "Open", 2, 3000.0)],
                             order("m2609", "Buy", "Close", 1, 3020.0),
                             refused(":m2609空头平仓数量超过可用持仓量,可用:0")),
    "funds": ([], order("rb2610", "Buy", "Open", 100, 3500.0),
              refused(":可用资金不足,可用资金:100000.0,下单保证金/权利金350300.0", ",下单参数:")),
    "market-without-quote": ([], order("m2609", "Buy", "Open", 1, None),
                             refused(":m2609无行情,不能报单")),
    "no-volume": ([], order("m2609", "Buy", "Open", 0, 3000.0),
                  refused(":输入价格或下单数量错误")),
    "nan-price": ([], order("m2609", "Buy", "Open", 1, float("nan")),
                  refused(":输入价格或下单数量错误")),
}


@pytest.mark.parametrize("before, asked, expected", CASES.values(), ids=CASES.keys())
def test_order_cases(before, asked, expected):
    b = bench()
    for o in before:
        if o is None:
            b.tick(quote("rb2610", 3500.0, day=DAY2), at(5, 21))
        else:
            assert isinstance(b.insert_order(o), dict)
    instrument = asked["InstrumentID"]
    funds, rows, kept = b.funds(), b.rows(), b.position(instrument)
    got = b.insert_order(asked)
    if isinstance(expected, str):
        assert got == expected
        # A refusal books nothing, but the order still took its numbers.
        assert (b.funds(), b.rows()) == (funds, rows)
        assert all(same(b.position(instrument)[k], v) for k, v in kept.items())
        assert b.counters()[0] == len([o for o in before if o]) + 1
    else:
        assert held(b, instrument) == expected


def test_funds_check_passes_at_exactly_the_available_funds():
    b = bench()
    # 2 lots at 3500: margin 7000 and commission 6 of the 100000; then exactly what is left.
    b.insert_order(order("rb2610", "Buy", "Open", 2, 3500.0))
    available = b.funds()["Available"]
    assert available == 92994.0
    price = available - 3.0  # one lot's margin (price x 10 x 0.1) and fee (3.0) use it all
    assert isinstance(b.insert_order(order("rb2610", "Sell", "Open", 1, price)), dict)
    assert isinstance(b.insert_order(order("rb2610", "Sell", "Open", 1, 1.0)), str)


def test_unknown_instrument_takes_no_numbers():
    b = bench()
    req = order("rb2610", "Buy", "Open", 1, 3500.0)
    req["InstrumentID"] = "nope"
    assert b.insert_order(req) == " -报单失败,不支持的合约nope\n"
    assert b.counters() == (0, 0)


@pytest.mark.parametrize("last, filled", [(3500.0, 3500.0), (4000.0, 4000.0), (4000.5, 3480.0),
                                          (float("nan"), 3480.0)])
def test_market_order_fills_at_its_estimate(last, filled):
    b = bench()
    b.quote(quote("rb2610", last))
    fill = b.insert_order(order("rb2610", "Buy", "Open", 1, None))
    assert (fill["trade"]["Price"], fill["order"]["LimitPrice"], fill["row"]["LimitPrice"]) == \
        (filled, filled, filled)
    assert fill["position"]["open_price_long"] == filled


def test_market_order_without_a_usable_price_is_refused():
    b = bench()
    b.quote(quote("rb2610", float("nan"), pre=float("nan")))
    assert b.insert_order(order("rb2610", "Buy", "Open", 1, None)) == \
        refused(":rb2610无可用行情价格,不能计算下单保证金")


def test_order_and_trade_records_of_the_fifth_order():
    b = bench()
    b.insert_order(order("m2609", "Buy", "Open", 9999, 3000.0))  # refused, numbered all the same
    for _ in range(3):
        b.insert_order(order("rb2610", "Buy", "Open", 1, 3500.0))
    fill = b.insert_order(order("rb2610", "Sell", "CloseToday", 2, 3510.0,
                                moment=at(5, 21, 1, 30)))
    o, t = fill["order"], fill["trade"]
    assert (o["OrderRef"], o["OrderSysID"], o["order_id"], o["OrderStatus"]) == \
        ("5", "5_5", "0_0_5", "0")
    assert (o["Direction"], o["CombOffsetFlag"], o["VolumeTotalOriginal"], o["VolumeTraded"],
            o["VolumeTotal"], o["trade_price"], o["TradingDay"]) == \
        ("1", "3", 2, 2, 0, 3510.0, DAY1)
    assert (t["trade_id"], t["TradeID"], t["OffsetFlag"], t["Direction"], t["Price"],
            t["Volume"], t["TradeDate"], t["TradeTime"]) == \
        ("SHFE_5_5_5", "5", "3", "1", 3510.0, 2, "20260105", "21:01:30")
    assert fill["listed"]
    assert b.trade_ids() == ["SHFE_2_2_2", "SHFE_3_3_3", "SHFE_4_4_4", "SHFE_5_5_5"]
    # The fill row shows the request's own words.
    assert (fill["row"]["Direction"], fill["row"]["CombOffsetFlag"]) == ("Sell", "CloseToday")


def test_booking_of_opens_and_closes():
    b = bench()
    fill = b.insert_order(order("IF2606", "Buy", "Open", 2, 350.0))
    p = fill["position"]
    assert (p["open_price_long"], p["position_price_long"], p["position_profit_long"],
            p["float_profit_long"], p["margin_long"], p["margin"]) == \
        (350.0, 350.0, 0.0, 0.0, 350.0, 350.0)
    assert (fill["win"], fill["profit"]) == (None, 0.0)
    p = b.insert_order(order("IF2606", "Buy", "Open", 1, 353.0))["position"]
    assert (p["open_price_long"], p["position_price_long"], p["pos_long"], p["margin_long"]) == \
        (351.0, 351.0, 3, 526.5)
    b.set_position("IF2606", dict(position_profit_long=45.0, float_profit_long=45.0))
    fill = b.insert_order(order("IF2606", "Sell", "Close", 1, 354.0))
    p, funds = fill["position"], fill["funds"]
    assert (p["position_profit_long"], p["float_profit_long"], p["margin_long"], p["margin"],
            p["pos_long"]) == (30.0, 30.0, 351.0, 351.0, 2)
    assert (fill["win"], fill["profit"], funds["CloseProfit"]) == (1, 12.0, 12.0)
    # The funds follow the position records: the profits still held, the margin still held.
    assert (funds["PositionProfit"], funds["float_profit"], funds["CurrMargin"]) == \
        (30.0, 30.0, 351.0)
    # Closing the rest at the open price: no gain counts as a loss; the side is reset.
    fill = b.insert_order(order("IF2606", "Sell", "Close", 2, 351.0))
    p = fill["position"]
    assert (fill["win"], fill["profit"]) == (-1, 0.0)
    assert (p["pos_long"], p["open_price_long"], p["margin_long"], p["position_profit_long"],
            p["float_profit_long"], p["position_price_long"], p["margin"]) == \
        (0, 0.0, 0.0, 0.0, 0.0, 351.0, 0.0)
    # A short side opened fresh takes the fill price; a buy closing it realises the difference.
    b.insert_order(order("IF2606", "Sell", "Open", 1, 100.0))
    fill = b.insert_order(order("IF2606", "Buy", "CloseToday", 1, 90.0))
    assert (fill["win"], fill["profit"]) == (1, 40.0)


def test_option_premium_is_held_and_closes_are_charged_as_the_lookups_charge():
    b = bench()
    option = "m2609-C-3000"
    fill = b.insert_order(order(option, "Buy", "Open", 2, 50.0))
    p = fill["position"]
    # The premium paid is held like a margin; the commission ratio is no margin ratio.
    assert (p["margin_long"], p["margin_rate_long"], fill["commission"]) == (1000.0, 0.0, 4.0)
    assert fill["funds"]["Available"] == BALANCE - 4.0 - 1000.0
    # A sold option holds its margin per contract: premium plus FixedMargin, at least MiniMargin.
    p = b.insert_order(order(option, "Sell", "Open", 1, 30.0))["position"]
    assert p["margin_short"] == 500.0
    # Off SHFE and INE every open of the run counts as today's for the close's rate, as the
    # lookups count it: a close costs the close-today rate, not the open rate.
    sold = b.insert_order(order(option, "Sell", "Close", 1, 55.0))
    assert (sold["commission"], sold["position"]["margin_long"]) == (0.5, 500.0)
    bought = b.insert_order(order(option, "Buy", "Close", 1, 20.0))
    assert (bought["commission"], bought["position"]["margin_short"]) == (0.5, 0.0)
    commissions = [4.0, 2.0, 0.5, 0.5]
    assert b.funds()["Commission"] == sum(commissions)
    assert b.trade_commission(option) == round(sum(commissions), 2)
    for trade_id, fee in zip(["1", "2", "3", "4"], commissions):
        assert b.trade_commission(option, trade_id) == fee


def test_futures_commission_agrees_with_the_lookups_across_days():
    b = bench()
    fees = [b.insert_order(order("m2609", "Buy", "Open", 3, 3000.0))["commission"]]
    b.tick(quote("m2609", 3000.0, day=DAY2), at(5, 21))
    fees.append(b.insert_order(order("m2609", "Sell", "Close", 2, 3010.0, day=DAY2))["commission"])
    fees.append(b.insert_order(order("rb2610", "Buy", "Open", 1, 3500.0, day=DAY2))["commission"])
    assert fees == [4.5, 3.0, 3.0]
    assert b.funds()["Commission"] == 10.5
    assert b.trade_commission("m2609") + b.trade_commission("rb2610") == 10.5
