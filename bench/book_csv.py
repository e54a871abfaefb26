"""Writing a book file: the native CSV writer against the polars round trip it replaced.

Run by hand after `make install`: .venv/bin/python bench/book_csv.py
Makes a 12-row instrument file (the size of a small instrument cache) many times each way: the
CSV text alone, and the whole file in a temporary folder (the file's time is mostly the file
system's: the rename, or polars' truncation, makes the system write the data out). Prints the time
of one round and the ratio of polars to native.
"""

import os
import tempfile

from velmora.libs import _coretest

REPEATS = 2000


def instrument(i):
    return {"InstrumentID": f"rb26{i:02d}", "ExchangeID": "SHFE", "ExchangeInstID": f"rb26{i:02d}",
            "InstrumentName": f"螺纹钢26{i:02d}", "ProductID": "rb", "ProductClass": "1",
            "DeliveryYear": 2026, "DeliveryMonth": i % 12 + 1, "VolumeMultiple": 10,
            "PriceTick": 1.0, "CreateDate": "20250101", "OpenDate": "20250102",
            "ExpireDate": "20261215", "StartDelivDate": "20261216", "EndDelivDate": "20261220",
            "InstLifePhase": "1", "IsTrading": 1, "PositionType": "2", "PositionDateType": "1",
            "LongMarginRatio": 0.07, "ShortMarginRatio": 0.07, "MaxMarginSideAlgorithm": "1",
            "StrikePrice": float("nan"), "OptionsType": "", "UnderlyingMultiple": 1.0,
            "CombinationType": "0", "MaxMarketOrderVolume": 30, "MinMarketOrderVolume": 1,
            "MaxLimitOrderVolume": 500, "MinLimitOrderVolume": 1}


def main():
    rows = [instrument(i) for i in range(12)]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "ProductProperty.csv")
        _coretest.bench_instrument_csv(rows, path, 50)  # warm up both ways
        t = _coretest.bench_instrument_csv(rows, path, REPEATS)
    print(f"12-row instrument file, {REPEATS} rounds each, microseconds per round")
    for what in ("text", "file"):
        native, polars = t[f"native {what}"], t[f"polars {what}"]
        us = 1e6 / REPEATS
        print(f"  {what}: native {native * us:8.1f}   polars {polars * us:8.1f}"
              f"   polars / native {polars / native:6.1f}x")


if __name__ == "__main__":
    main()
