"""Risk figures of a backtest report, from the funds recorded after every fill and at
every new trading day: returns, drawdown and the Sharpe ratio of the daily returns.

A figure that has nothing to stand on is NaN (a window shorter than a whole day has no
annual rate, one trading day has no spread of daily returns); a ratio over a zero base
is infinite with the sign of its numerator, or NaN when that is zero too.
"""

import math

NAN = float("nan")
DAYS_PER_YEAR = 365
TRADING_DAYS_PER_YEAR = 252


def risk_metrics(datas, start, end):
    """Report keys for the report table `datas` of the window from `start` to `end`."""
    initial = _number(datas["PreBalance"][0]) if datas.height else NAN
    balances = [_number(value) for value in datas["Balance"]]
    day_ends = {}
    for day, balance in zip(datas["TradingDay"], balances):
        day_ends[day] = balance
    total = _ratio((balances[-1] if balances else NAN) - initial, initial)
    annual = _annualised(total, _whole_days(start, end))
    drawdown, drawdown_ratio = _max_drawdown(initial, balances)
    return {
        "交易天数": len(day_ends),
        "总收益率": total,
        "年化收益率": annual,
        "最大回撤": drawdown,
        "最大回撤率": drawdown_ratio,
        "夏普比率": _sharpe(_returns(initial, list(day_ends.values()))),
        "收益回撤比": _ratio(annual, drawdown_ratio),
    }


def _number(value):
    return NAN if value is None else float(value)


def _ratio(numerator, denominator):
    if denominator == 0:
        if numerator == 0 or math.isnan(numerator):
            return NAN
        return math.copysign(math.inf, numerator)
    return numerator / denominator


def _whole_days(start, end):
    return NAN if start is None or end is None else (end - start).days


def _annualised(total, days):
    """The compound yearly rate of a total return earned over `days` whole days."""
    if not days >= 1 or math.isnan(total) or total < -1:
        return NAN
    try:
        return math.pow(1 + total, DAYS_PER_YEAR / days) - 1
    except OverflowError:
        return math.inf


def _max_drawdown(initial, balances):
    """The largest fall of the funds from their highest level so far, in money and as a
    share of that level; the starting funds are the first level."""
    if any(math.isnan(value) for value in [initial, *balances]):
        return NAN, NAN
    peak, drawdown, drawdown_ratio = initial, 0.0, 0.0 if initial else NAN
    for balance in balances:
        peak = max(peak, balance)
        fall = peak - balance
        drawdown = max(drawdown, fall)
        share = _ratio(fall, peak)
        drawdown_ratio = share if math.isnan(drawdown_ratio) else max(drawdown_ratio, share)
    return drawdown, drawdown_ratio


def _returns(initial, day_ends):
    previous, returns = initial, []
    for balance in day_ends:
        returns.append(_ratio(balance - previous, previous))
        previous = balance
    return returns


def _sharpe(returns):
    """The yearly Sharpe ratio of daily returns, with no risk-free rate."""
    if len(returns) < 2:
        return NAN
    mean = sum(returns) / len(returns)
    # A product rather than a power: a huge deviation then gives inf instead of an error.
    squares = sum((value - mean) * (value - mean) for value in returns)
    spread = math.sqrt(squares / (len(returns) - 1))
    return _ratio(mean, spread) * math.sqrt(TRADING_DAYS_PER_YEAR)
