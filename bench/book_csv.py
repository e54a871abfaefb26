"""Writing a book file: the native CSV writer against the polars round trip it replaced.

Run by hand after `make install`: .venv/bin/python bench/book_csv.py
Writes a 12-row instrument file (the size of a small instrument cache) many times each way into a
temporary folder and prints the time of one write and the ratio of polars to native.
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
        native, polars = _coretest.bench_instrument_csv(rows, path, REPEATS)
    print(f"12-row instrument file, {REPEATS} writes each")
    print(f"  native writer:      {native / REPEATS * 1e6:8.1f} us per write")
    print(f"  polars round trip:  {polars / REPEATS * 1e6:8.1f} us per write")
    print(f"  polars / native:    {polars / native:8.1f}x")


if __name__ == "__main__":
    main()
