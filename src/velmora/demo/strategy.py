"""A small strategy that talks to a trading session through its channels only, so that the same
code runs in a backtest and against a live session.

It follows one instrument: it buys one lot when the last price rises above its moving average
and sells it when the price falls back below.
"""

from collections import deque
from itertools import count


class Crossing:
    def __init__(self, instrument, exchange, window=20):
        self.instrument, self.exchange = instrument, exchange
        self.prices = deque(maxlen=window)
        self.held_since = None  # the trading day of the open lot

    def on_quote(self, quote):
        """The order to place on this quote, or None."""
        if quote["InstrumentID"] != self.instrument:
            return None
        price = quote["LastPrice"]
        self.prices.append(price)
        if len(self.prices) < self.prices.maxlen:
            return None
        average = sum(self.prices) / len(self.prices)
        if self.held_since is None and price > average:
            return self.order(quote, "Buy", "Open")
        if self.held_since is not None and price < average:
            # SHFE and INE close today's lots with their own offset.
            today = self.held_since == quote["TradingDay"]
            offset = "CloseToday" if today and self.exchange in ("SHFE", "INE") else "Close"
            return self.order(quote, "Sell", offset)
        return None

    def order(self, quote, direction, offset):
        # A live session reads the last four keys too; a backtest passes over them.
        return dict(InstrumentID=self.instrument, ExchangeID=self.exchange, Direction=direction,
                    Offset=offset, Volume=1, LimitPrice=quote["LastPrice"], _signal_quote=quote,
                    HedgeFlag="1", advanced=None, OrderMemo="crossing", avoid_self_trade=False)

    def filled(self, request, quote):
        self.held_since = quote["TradingDay"] if request["Offset"] == "Open" else None


def trade(strategy, quotes, orders, answers, events=None, limit=None):
    """Runs the strategy on the quote events of `quotes` until the backtest ends (or `limit`
    quotes were seen): each order goes on `orders` and waits for its answer on `answers`.
    `events`, when given, is drained as it goes. Returns the number of quotes and of fills."""
    ids, seen, fills = count(1), 0, 0
    while limit is None or seen < limit:
        message = quotes.get()
        if "backtestfinished" in message:
            break
        seen += 1
        quote = message["quote"]
        request = strategy.on_quote(quote)
        if request is not None:
            request.update(reqfuncname="insert_order", ReqID=next(ids))
            # A live session takes the quote out of the request it is given.
            orders.put(request)
            answer = answers.get()
            while answer is True or request["ReqID"] not in answer:  # the ready answer
                answer = answers.get()
            if isinstance(answer[request["ReqID"]], dict):
                strategy.filled(request, quote)
                fills += 1
        while events is not None and not events.empty():
            events.get_nowait()
    return seen, fills
