"""One instrument's position in a large account: what the detail book's size costs.

Run by hand after `make install`: .venv/bin/python bench/positions.py
The account holds 10,000 position details over 500 instruments (20 each). Printed, per call:
- one instrument's position over the whole book, against the same instrument's position over a
  book that holds only its own 20 details (the baseline): a ratio near 1 says the computation
  finds the instrument's details through the book's index and walks nothing else;
- every instrument's position in turn (what a full refresh computes), per instrument, against
  the same baseline;
- for scale, selecting the instrument's details by a plain Python walk over the 10,000 records.
"""

import time

from velmora.libs._coretest import positions as P

INSTRUMENTS, PER_INSTRUMENT = 500, 20
TODAY, EARLIER = "20261212", "20261201"
SPAN = 1.0  # seconds each measurement runs


def instrument_id(i):
    return f"x{i:04d}"


def account(instruments):
    ins, details = {}, {}
    for i in instruments:
        iid = instrument_id(i)
        ins[iid] = dict(InstrumentID=iid, ExchangeID="SHFE", VolumeMultiple=10)
        for n in range(PER_INSTRUMENT):
            opened = TODAY if n % 4 == 0 else EARLIER
            d = dict(InstrumentID=iid, Direction="0" if n % 3 else "1", OpenDate=opened,
                     TradeID=f"{i * PER_INSTRUMENT + n:9d}", TradeType="0", Volume=1 + n % 5,
                     OpenPrice=100.0 + n, LastSettlementPrice=101.0 + n, Margin=50.0)
            details[iid + opened + d["Direction"] + d["TradeID"] + "0"] = d
    quotes = {iid: dict(LastPrice=110.0, LowerLimitPrice=90.0, UpperLimitPrice=130.0)
              for iid in ins}
    return ins, details, quotes


def per_call(f):
    n, start = 0, time.perf_counter()
    while time.perf_counter() - start < SPAN:
        f()
        n += 1
    return (time.perf_counter() - start) / n


def main():
    wanted = instrument_id(INSTRUMENTS // 2)
    ins, details, quotes = account(range(INSTRUMENTS))
    big = P.Books(ins, details=details, quotes=quotes, TradingDay=TODAY)
    own_ins, own_details, own_quotes = account([INSTRUMENTS // 2])
    small = P.Books(own_ins, details=own_details, quotes=own_quotes, TradingDay=TODAY)
    assert repr(big.position(wanted)) == repr(small.position(wanted))

    base = per_call(lambda: small.position(wanted))
    one = per_call(lambda: big.position(wanted))
    every = per_call(lambda: [big.position(iid) for iid in ins]) / len(ins)
    records = list(details.values())
    walk = per_call(lambda: [d for d in records if d["InstrumentID"] == wanted])

    print(f"{len(details):,} details over {len(ins)} instruments; {PER_INSTRUMENT} per instrument")
    print(f"baseline: one instrument, a book of its own {PER_INSTRUMENT} details: "
          f"{base * 1e6:8.1f} us")
    print(f"one instrument, the whole book:                   {one * 1e6:8.1f} us"
          f"   ratio {one / base:5.2f}")
    print(f"each of the {len(ins)} instruments in turn, per instrument: {every * 1e6:8.1f} us"
          f"   ratio {every / base:5.2f}")
    print(f"a Python walk selecting one instrument's details:  {walk * 1e6:8.1f} us"
          f"   ratio {walk / base:5.2f}")


if __name__ == "__main__":
    main()
