"""Fills and marking as the strategy sees them through the session: what a fill and a marked quote
push and in which order, the order entry's answer and its mark on the request, and a refusal."""

from session_kit import BALANCE, T0, Engine, order, row


def kinds(events):
    return [next(k for k in e if k != "return") for e in events]


def test_a_fill_pushes_position_funds_order_trade_and_answers_the_order(run):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    r.events()  # the construction's three
    answers = []

    def buy(quote):
        # The marked quote's position and funds came before the quote itself.
        assert kinds(r.events()) == ["pos", "account"]
        request = dict(reqfuncname="insert_order", ReqID=1, **order(quote, "Buy", "Open", 2))
        r.req.put(request)
        answers.append(r.chans["ans_queue"].get(timeout=5))
        assert request["wait_return"] is True

    r.quotes(buy)
    (order_id, record), = ((k, v) for k, v in answers[0][1].items())
    assert answers[0]["return"] is True
    assert record["InstrumentID"] == "rb2610" and record["VolumeTraded"] == 2
    assert record["LimitPrice"] == 3500.0 and record["Direction"] == "0"
    pos, funds, placed, traded = r.events()
    assert kinds([pos, funds, placed, traded]) == ["pos", "account", "order", "trade"]
    assert pos["pos"]["rb2610"]["pos_long"] == 2 and pos["pos"]["rb2610"]["pos_long_today"] == 2
    assert funds["account"]["CurrMargin"] == 7000.0 and funds["account"]["Commission"] == 6.0
    assert funds["account"]["Balance"] == BALANCE - 6.0
    assert list(placed["order"]) == [order_id]
    (trade,) = traded["trade"].values()
    assert trade["Volume"] == 2 and trade["Price"] == 3500.0
    assert trade["TradeDate"] == T0.strftime("%Y%m%d")


def test_a_refused_order_is_answered_with_its_message_and_books_nothing(run):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    answers = []

    def too_big(quote):
        answers.append(r.request("insert_order", **order(quote, "Buy", "Open", 1000)))

    r.quotes(too_big)
    (message,) = answers
    assert isinstance(message, str)
    assert "-报单:可用资金不足,可用资金:100000.0,下单保证金/权利金" in message
    assert "'wait_return': True" in message and message.endswith("}\n")
    assert r.api._OrderDict == {} and r.api._Position["rb2610"]["pos_long"] == 0
    assert "order" not in kinds(r.events())
