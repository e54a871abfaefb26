"""The table forms of the position record agree with the dictionary form on the same books: random
books of futures on three exchanges, an option and a listed spread's combinations, with quotes,
working closing orders and rates, checked instrument by instrument."""

import random

import pytest

from table_books import (EARLIER, SPREAD, TODAY, books, combination, detail, instrument,
                         instruments, quote, same)

INS = instruments(
    instrument("rb2601", 10, "SHFE"), instrument("cu2602", 5, "SHFE", LongMarginRatio=0.12),
    instrument("TA601", 5, "CZCE"), instrument("m2601", 10, "DCE"),
    instrument("m2605", 10, "DCE"), instrument(SPREAD, 10, "DCE"),
    instrument("m2601-C-3000", 10, "DCE", OptionsType="1", StrikePrice=3000.0))
PLAIN = ["rb2601", "cu2602", "TA601", "m2601", "m2605", "m2601-C-3000"]
# The detail table counts Volume on every exchange; the other forms count TimeFirstVolume on
# Dalian, so the table form is held to the dictionary form off Dalian only.
OFF_DALIAN = ["rb2601", "cu2602", "TA601"]


def random_books(seed):
    rnd = random.Random(seed)
    price = {i: rnd.randrange(1000, 5000) / 1.0 for i in PLAIN}
    # Every detail of an instrument was marked at the same settlement price yesterday.
    settle = {i: price[i] + rnd.randrange(-50, 50) for i in PLAIN}
    details, combine, trade_id = [], {}, 0
    for _ in range(rnd.randrange(0, 9)):
        ins, trade_id = rnd.choice(PLAIN), trade_id + 1
        volume = rnd.randrange(1, 6)
        details.append(detail(
            ins, rnd.choice("01"), volume, price[ins] + rnd.randrange(-30, 30),
            rnd.choice([TODAY, EARLIER]), settle[ins], TradeID=str(trade_id),
            Margin=rnd.randrange(100, 10000) / 100, ExchMargin=rnd.randrange(100, 10000) / 100,
            TimeFirstVolume=rnd.randrange(1, volume + 1)))
    for n in range(rnd.randrange(0, 4)):
        lots, d1 = rnd.randrange(1, 4), rnd.choice("01")
        d2 = "1" if d1 == "0" else "0"
        c, backing = combination(SPREAD, f"c{n}", [
            ("m2601", d1, lots, price["m2601"] + rnd.randrange(-9, 9), settle["m2601"],
             rnd.randrange(100, 900) / 10),
            ("m2605", d2, lots, price["m2605"] + rnd.randrange(-9, 9), settle["m2605"],
             rnd.randrange(100, 900) / 10)], OpenDate=rnd.choice([TODAY, EARLIER]))
        combine.update(c)
        details += backing
    quotes = {}
    for ins in PLAIN:
        if rnd.random() < 0.7:
            last = price[ins] + rnd.randrange(-20, 20)
            quotes[ins] = quote(last, last - 100, last + 100, settle[ins], BidPrice1=last - 1,
                                AskPrice1=last + 1)
    orders = {}
    for n in range(rnd.randrange(0, 3)):
        orders[f"o{n}"] = dict(InstrumentID=rnd.choice(PLAIN), OrderStatus=rnd.choice("13"),
                               CombOffsetFlag=rnd.choice("13"), Direction=rnd.choice("01"),
                               VolumeTotal=rnd.randrange(1, 4), ExchangeID="SHFE")
    margin = {i: dict(LongMarginRatioByMoney=0.2, ShortMarginRatioByMoney=0.25)
              for i in PLAIN if rnd.random() < 0.5}
    commission = {i: dict(OpenRatioByMoney=0.0001, CloseTodayRatioByVolume=3.0)
                  for i in PLAIN if rnd.random() < 0.5}
    return books(INS, details=details, combine_details=combine, quotes=quotes, orders=orders,
                 margin=margin, commission=commission)


def differences(a, b, skip=()):
    return {k: (a[k], b[k]) for k in a if k in b and k not in skip and not same(a[k], b[k])}


@pytest.mark.parametrize("seed", range(40))
def test_the_form_by_sums_gives_the_dictionary_record(seed):
    b = random_books(seed)
    for ins in PLAIN + [SPREAD]:
        want, got = b.dictionary(ins), b.by_sums(ins)
        assert list(got["result"]) == list(want["result"]), ins
        # A spread by sums is classed by its first leg, the dictionary form calls it "COMB".
        skip = ("ins_class",) if ins == SPREAD else ()
        assert not differences(got["result"], want["result"], skip), (seed, ins)
        assert got["lookups"] == want["lookups"]


@pytest.mark.parametrize("seed", range(40))
def test_the_form_from_the_table_gives_the_dictionary_figures(seed):
    b = random_books(seed)
    for ins in OFF_DALIAN:
        want, got = b.dictionary(ins), b.from_table(ins)
        assert set(got["result"]) == set(want["result"]) - {"InstrumentID", "ExchangeID"}
        assert not differences(got["result"], want["result"]), (seed, ins)
        assert got["lookups"] == want["lookups"]
