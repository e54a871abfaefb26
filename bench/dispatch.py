"""The request dispatcher: requests served from Reqqueue, answered on "ans_queue".

Run by hand after `make install`: .venv/bin/python bench/dispatch.py
A logged-in session on the paper exchange with 200 orders in its book. Each request is read into
C++ at the edge, runs its operation from the operations table without the GIL and is answered
with a native message that becomes a dict when the reader takes it. Printed, each beside a
baseline measured in the same run:
- round trips a second of "_get_trading_day" (one request in flight at a time), against a
  round trip of the same dicts through two bare ThreadChans and an echo thread;
- requests a second of "get_symbol_order" over the order book (the answer a list of 200 order
  dicts), against the Python method called directly.
"""

import os
import tempfile
import threading
import time

from velmora import linkwell, paper
from velmora.libs import _coretest, korvane

from tick_path import wait

DAY = "20261212"
ORDERS = 200
N = int(os.environ.get("N", 5000))


def session(folder):
    for name, value in dict(login_poll=0.01, front_probe_timeout=0.5,
                            flow_control_window=0.01).items():
        setattr(_coretest.settings, name, value)
    ex = paper.Exchange(DAY)
    ex.add_account("4400", "u1", "pw")
    ex.withhold_answer("ReqAuthenticate")  # the books are this script's own
    front = ex.open_trader_front()
    ans = linkwell.ThreadChan()
    api = korvane.TraderApi(
        "4400", "u1", "pw", AuthCode="code", TradeFrontAddr=[front.address],
        Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(),
        Notify={"ans_queue": ans}, flowfile=folder)
    wait(lambda: len(api._ReqID) == 1)
    api._OrderDict = {f"1_1_{i}": dict(order_id=f"1_1_{i}", InstrumentID="rb2601",
                                       OrderStatus="3", Direction="0", CombOffsetFlag="0",
                                       LimitPrice=3500.0, VolumeTotalOriginal=1)
                      for i in range(ORDERS)}
    api._is_login = True
    return ex, api, ans


def round_trips(put, get, request, n):
    start = time.perf_counter()
    for i in range(n):
        put(dict(request, ReqID=i))
        get()
    return n / (time.perf_counter() - start)


def bare_round_trips(request, n):
    there, back = linkwell.ThreadChan(), linkwell.ThreadChan()

    def echo():
        while True:
            item = there.get()
            if item == "exception":
                return
            back.put({item["ReqID"]: "20261212", "return": True})

    t = threading.Thread(target=echo)
    t.start()
    rate = round_trips(there.put, back.get, request, n)
    there.put("exception")
    t.join()
    return rate


def main():
    with tempfile.TemporaryDirectory() as folder:
        ex, api, ans = session(folder)
        day = {"reqfuncname": "_get_trading_day"}
        served = round_trips(api._Reqqueue.put, ans.get, day, N)
        bare = bare_round_trips(day, N)
        print(f"_get_trading_day through the dispatcher: {served:,.0f} round trips/s "
              f"(bare ThreadChan echo: {bare:,.0f}/s, ratio {served / bare:.2f})")
        orders = {"reqfuncname": "get_symbol_order", "InstrumentID": "rb2601",
                  "OrderStatus": "", "CombOffsetFlag": "", "Direction": "", "OrderMemo": ""}
        n = max(N // 10, 100)
        served = round_trips(api._Reqqueue.put, ans.get, orders, n)
        start = time.perf_counter()
        for _ in range(n):
            api.get_symbol_order("rb2601", "", "", "", "")
        direct = n / (time.perf_counter() - start)
        print(f"get_symbol_order over {ORDERS} orders through the dispatcher: {served:,.0f}/s "
              f"(the method called directly: {direct:,.0f}/s, ratio {served / direct:.2f})")
        api.Release()
        ex.close()


if __name__ == "__main__":
    main()
