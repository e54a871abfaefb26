"""Callers of every kind across a front that drops and comes straight back.

Run by hand after `make install`:
    .venv/bin/python bench/front_drop_mix.py [callers] [--runs N] [--beside PYTHON]
A session on a small paper account, its quotes in the quote book; `callers` threads (100), a
tenth of each kind: quote snapshots, funds queries, inserts and cancels called directly, and the
same through the request and order channels. Each asks, waits for its answer and asks again,
for four seconds; two seconds in, the front drops and takes the session back at once. Prints per
run the calls made and served (a record, or a cancel sent), and the requests the front refused
because they came on a connection before its login ("CTP:还没有登录"), which should be none.
--beside runs the same bench in another build's interpreter and prints its lines under this
build's, run for run: the previous version's, built in a folder of its own (`git worktree add
/tmp/prev COMMIT`, then `make install` there).
"""

import itertools
import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "tests"), os.path.join(HERE, "..", "tests", "fills")]

import beside  # noqa: E402
import fill_account  # noqa: E402
from fill_helpers import ORDER  # noqa: E402
from front_drop_queries import across_a_drop  # noqa: E402
from live_session import SHORT, log_text, set_settings, started_sessions, wait_for  # noqa: E402
from velmora import linkwell  # noqa: E402
from velmora.libs import _coretest  # noqa: E402

KINDS = ("snapshot", "funds", "insert", "cancel")
RESTING = dict(ORDER, InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open",
               Volume=1, LimitPrice=fill_account.MARKET["rb2601"][1] - 100)
NOT_LOGGED_IN = "还没有登录"


class Answers:
    """Routes the answers of one channel to the caller waiting for each ReqID."""

    def __init__(self, chan):
        self.chan, self.waiting, self.lock = chan, {}, threading.Lock()
        self.ids = itertools.count(1)
        threading.Thread(target=self.route, daemon=True).start()

    def ask(self, requests, request, timeout=10.0):
        rid = next(self.ids)
        box, done = [], threading.Event()
        with self.lock:
            self.waiting[rid] = (box, done)
        requests.put(dict(request, ReqID=rid))
        done.wait(timeout)
        return box[0] if box else None

    def route(self):
        while True:
            answer = self.chan.get()
            if not isinstance(answer, dict):
                continue
            for rid, value in answer.items():
                with self.lock:
                    got = self.waiting.pop(rid, None)
                if got:
                    got[0].append(value)
                    got[1].set()


def served(kind, result):
    if kind == "cancel":
        return isinstance(result, dict) and "vmtrd撤单已报送" in result.values()
    return isinstance(result, dict)


def run_once(callers, seconds=4.0, drop_at=2.0):
    ex = fill_account.paper_exchange(100_000_000.0)
    front = ex.open_trader_front()
    with tempfile.TemporaryDirectory(prefix="velmora-drop-mix-") as folder:
        starting = started_sessions(folder, front, Notify=fill_account.channels)
        start = next(starting)
        try:
            api = start(quote_queue=linkwell.ThreadChan())
            wait_for(lambda: "rb2601" in api._Quote)
            answers = Answers(api._Notify["ans_queue"])
            order_answers = Answers(api._Notify["ans_order_queue"])
            made, ok = [0] * callers, [0] * callers
            end = time.monotonic() + seconds

            def direct(kind, last):
                if kind == "snapshot":
                    return api.get_market_data({"InstrumentID": "m2605"})
                if kind == "funds":
                    return api.get_account_ctp({})
                if kind == "insert" or not last:
                    return api.insert_order(dict(RESTING))
                return api.cancel_order({"order_id": last, "OrderMemo": ""})

            def channel(kind, last):
                if kind == "snapshot":
                    return answers.ask(api._Reqqueue, {"reqfuncname": "get_market_data",
                                                       "InstrumentID": "m2605"})
                if kind == "funds":
                    return answers.ask(api._Reqqueue, {"reqfuncname": "get_account_ctp"})
                if kind == "insert" or not last:
                    return order_answers.ask(api._Orderqueue,
                                             dict(RESTING, reqfuncname="insert_order"))
                return order_answers.ask(api._Orderqueue, {"reqfuncname": "cancel_order",
                                                           "order_id": last, "OrderMemo": ""})

            def caller(k):
                kind, call = KINDS[k % 4], (direct, channel)[k // 4 % 2]
                last = None
                while time.monotonic() < end:
                    # A cancel caller places an order, then cancels it.
                    result = call(kind, last)
                    made[k] += 1
                    if kind == "cancel" and last is None:
                        last = next(iter(result)) if isinstance(result, dict) else None
                        ok[k] += isinstance(result, dict)
                        continue
                    ok[k] += served(kind, result)
                    last = None

            across_a_drop(ex, caller, callers, drop_at)
            wait_for(lambda: api._is_login, timeout=10.0)
            text = log_text(api)
            return {"made": sum(made), "served": sum(ok), "refused": text.count(NOT_LOGGED_IN)}
        finally:
            next(starting, None)
            ex.close()


def line(r):
    return (f"calls {r['made']}, served {r['served']}, the front's '还没有登录' in the log "
            f"{r['refused']}")


def main():
    a = beside.parser("callers", 100, "caller threads", runs=3).parse_args()
    values = dict(SHORT, flow_control_window=0.2, query_answer_timeout=5.0,
                  query_result_timeout=5.0, order_answer_timeout=5.0)
    set_settings({k: v for k, v in values.items() if hasattr(_coretest.settings, k)})
    beside.runs(a, __file__, run_once, line)


if __name__ == "__main__":
    main()
