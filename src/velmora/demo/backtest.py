"""Runs the demo strategy through a backtest on recorded quotes: prints the replay's progress and
the result report, and writes backtest_result.csv (and, with matplotlib, equity_curve.png) into
the result folder.

    python -m velmora.demo.backtest DATA [--result DIR] [--instrument rb2601]

DATA is a folder in the sample layout (symbol_infos.json, quotes/<InstrumentID>.parquet), as
scripts/make_sample_quotes.py writes it.
"""
import argparse
import json
import os
import sys

from velmora import linkwell
from velmora.backtest import BackTest, end_backtest
from velmora.demo.strategy import Crossing, trade
from velmora.libs import korvane


def run(data, result, instrument, balance=1_000_000.0):
    with open(os.path.join(data, "symbol_infos.json"), encoding="utf-8") as f:
        exchange = json.load(f)[instrument]["ExchangeID"]
    engine = BackTest(data, balance=balance, result_file=result, draw_line=True)
    notify = {name: linkwell.ThreadChan() for name in ("rtn_queue", "quote_queue", "ans_queue")}
    requests = linkwell.ThreadChan()
    # The market-data object of a backtest only answers ready; the quotes come through the
    # trading object, which replays them one at a time in step with the strategy.
    korvane.MdBackTestApi(engine, Notify={"ans_queue": linkwell.ThreadChan()})
    api = korvane.TraderBackTestApi("", "", "", engine, Reqqueue=requests, Notify=notify,
                                    quote_queue=linkwell.ThreadChan(), flowfile=result)
    seen, fills = trade(Crossing(instrument, exchange), notify["quote_queue"], requests,
                        notify["ans_queue"], events=notify["rtn_queue"])
    print(f"策略收到行情 {seen} 笔, 成交 {fills} 笔; 结果目录: {result}")
    # The backtest is over: its workers end and the session goes with this last reference.
    end_backtest(api)
    del api
    return 0 if os.path.exists(os.path.join(result, "backtest_result.csv")) else 1


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m velmora.demo.backtest",
                                     description=__doc__.split("\n")[0])
    parser.add_argument("data")
    parser.add_argument("--result", default="backtest-result")
    parser.add_argument("--instrument", default="rb2601")
    args = parser.parse_args(argv)
    os.makedirs(args.result, exist_ok=True)
    return run(args.data, os.path.abspath(args.result), args.instrument)


if __name__ == "__main__":
    sys.exit(main())
