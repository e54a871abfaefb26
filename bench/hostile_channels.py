"""Hostile objects on every channel of the two live session classes, TraderApi and MdApi.

Run by hand after `make install`: .venv/bin/python bench/hostile_channels.py
Each channel is attacked in a process of its own, so that a crash is counted rather than ending
the run: its requests, ticks or subscriptions carry values, keys and whole items whose __eq__,
__hash__, __repr__, __str__, __index__ or iteration raise, or raise an error whose text Python
cannot encode (a lone surrogate) or cannot make at all; the channels a session writes to raise
the same errors from put(), and the channels it reads raise them from get() ("get:" rows). After
every hostile object the session must still serve a plain request on that channel. Prints, per channel, the objects sent, those after which the session
still served, sessions lost (a worker ended, the session shut itself down, no answer), the
session's workers no longer running at the end and processes that crashed.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", d) for d in ("", "fills", "requests")]

# A dict that hides its entries and an error without a text, as the dispatcher tests have them.
from test_dispatch_hardening import EvilDict, Unprintable  # noqa: E402
from test_dispatch_hardening import Hostile as BaseHostile  # noqa: E402

CHANNELS = [("TraderApi", "Reqqueue"), ("TraderApi", "Orderqueue"), ("TraderApi", "quote_queue"),
            ("TraderApi", "Notify"), ("TraderApi", "MarketDataqueue"),
            ("TraderApi", "Subscribequeue"), ("MdApi", "Subscribequeue"),
            ("MdApi", "quote_queue"), ("MdApi", "Notify"),
            ("TraderApi", "get:Reqqueue"), ("TraderApi", "get:Orderqueue"),
            ("TraderApi", "get:quote_queue"), ("MdApi", "get:Subscribequeue")]
PROBE_WAIT = 5.0


# ---- hostile objects

def errors():
    return [lambda n: RuntimeError(n), lambda n: ValueError("\ud800" + n), lambda n: Unprintable(n)]


class Hostile(BaseHostile):
    """The dispatcher tests' hostile object (it hashes like `like`; the named methods raise what
    `error` makes), with more methods that raise."""

    def __iter__(self):
        self._raise("__iter__")
        return iter([self.like])

    def __index__(self):
        self._raise("__index__")
        return 1

    def __float__(self):
        self._raise("__float__")
        return 1.0

    def __bool__(self):
        self._raise("__bool__")
        return True

    def __len__(self):
        self._raise("__len__")
        return 1


def subclasses(error):
    class F(float):
        def __str__(self):
            raise error("float str")

        def __repr__(self):
            raise error("float repr")

    class I(int):
        def __str__(self):
            raise error("int str")

        def __repr__(self):
            raise error("int repr")

        def __index__(self):
            raise error("int index")

    class S(str):
        def __eq__(self, other):
            raise error("str eq")

        def __hash__(self):
            return str.__hash__(self)

    class L(list):
        def __iter__(self):
            raise error("list iter")

    return [F(1.5), I(3), S("rb2601"), L(["rb2601"])]


METHODS = [("__eq__",), ("__hash__",), ("__repr__",), ("__str__",), ("__iter__",), ("__index__",),
           ("__float__",), ("__bool__",), ("__len__",),
           ("__eq__", "__hash__", "__repr__", "__str__", "__iter__", "__index__", "__float__",
            "__bool__", "__len__")]


def values(like):
    """Hostile values that pass for `like` as far as they can."""
    out = []
    for make in errors():
        out += [Hostile(like, m, make) for m in METHODS]
        out += subclasses(lambda text, make=make: make(text))
    out += ["\ud800", b"rb2601", None, float("nan"), 10 ** 30, -1, [], {}, ("\udcff",),
            [Hostile(like, ("__str__",), errors()[1])], {Hostile("x", (), errors()[0])}]
    return out


def keys(like):
    """Keys that hash like `like` and cannot be compared or shown."""
    return [Hostile(like, m, make) for make in errors()
            for m in (("__eq__",), ("__eq__", "__repr__"), ("__eq__", "__repr__", "__str__"))]


def request_items(plain):
    """Hostile variants of the request `plain`: every value, key and the item itself."""
    items = []
    for key, value in plain.items():
        for v in values(value):
            items.append(dict(plain, **{key: v}))
        for k in keys(key):
            rest = {kk: vv for kk, vv in plain.items() if kk != key}
            items.append({**rest, k: value})
    items.append(EvilDict(plain))
    items += values("exception")
    return items


# ---- the user's channels

class Flaky:
    """A user's channel whose put raises while `error` is set and whose get raises while
    `get_error` is set, else passes items to and from `inner`."""

    def __init__(self):
        from velmora import linkwell
        self.inner = linkwell.ThreadChan()
        self.error = self.get_error = None

    def put(self, item, *args, **kw):
        if self.error is not None:
            raise self.error("put")
        self.inner.put(item)

    def get(self, *args, **kw):
        if self.get_error is not None:
            raise self.get_error("get")
        return self.inner.get(*args, **kw)

    def empty(self):
        return self.inner.empty()


def raising_gets(target, item):
    """Rounds in which the reads of `target` raise each error for a moment: the reader waits in
    get() with `item` on its way, and the gets after it raise."""
    def provoke(make_error):
        target.get_error = make_error
        target.inner.put(item)
        time.sleep(0.05)
        target.get_error = None

    makers = errors() + [lambda n: KeyboardInterrupt(n), lambda n: SystemExit(n)]
    return [(provoke, make_error) for make_error in makers for _ in range(10)]


def wait_answer(chan, key, timeout=PROBE_WAIT):
    """The answer under `key`, passing over everything else; None when none comes."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            got = chan.get(timeout=0.05)
        except Exception:
            continue
        if isinstance(got, dict) and key in got:
            return got[key]
    return None


def run_attack(attack, probe, healthy):
    """Sends each hostile object, then probes the session: (objects sent, objects after which it
    still served, 1 when it was lost at the end)."""
    served = 0
    for put, item in attack:
        try:
            put(item)
        except Exception:
            pass
        if probe() and healthy():
            served += 1
    return len(attack), served, 0 if healthy() and probe() else 1


# ---- the trading session

def trader_child(channel):
    from velmora import linkwell

    import fill_account
    from live_session import SHORT, log_text, sessions, set_settings, workers

    set_settings(dict(SHORT, flow_control_window=0.01, query_answer_timeout=3.0,
                      query_result_timeout=2.0, order_answer_timeout=2.0,
                      snapshot_result_timeout=2.0, user_get_retry=0.01))
    ex = fill_account.paper_exchange(10_000_000.0)
    front = ex.open_trader_front()
    notify = {k: Flaky() for k in ("rtn_queue", "ans_queue", "ans_order_queue", "quote_queue")}
    md, sub, vm = Flaky(), Flaky(), linkwell.ThreadChan()
    # The channels the session reads: a get() of the one under attack raises.
    inputs = {"Reqqueue": Flaky(), "Orderqueue": Flaky(), "quote_queue": Flaky()}
    folder = tempfile.mkdtemp(prefix="velmora-hostile-")
    make, made = sessions(folder, front)
    api = make(Notify=notify, MarketDataqueue=[md], Subscribequeue=sub, VMexception_queue=vm,
               **inputs)
    assert notify["ans_queue"].get(timeout=20.0) is True
    counter = [0]

    def probe():
        """The session still serves a plain request on the channel under attack."""
        counter[0] += 1
        k = f"probe-{counter[0]}"
        read = channel[4:] if channel.startswith("get:") else channel
        if read == "Orderqueue":
            api._Orderqueue.put({"reqfuncname": "cancel_order", "ReqID": k, "order_id": "none",
                                 "OrderMemo": ""})
            return wait_answer(notify["ans_order_queue"], k) is not None
        if read in ("quote_queue", "MarketDataqueue"):
            api._quote_queue.put(fill_account.quote("rb2601") | {"Volume": 1000 + counter[0]})
            end = time.monotonic() + PROBE_WAIT
            while time.monotonic() < end:
                try:
                    got = notify["quote_queue"].get(timeout=0.05)
                except Exception:
                    continue
                if got.get("quote", {}).get("Volume") == 1000 + counter[0]:
                    return True
            return False
        api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": k})
        return wait_answer(notify["ans_queue"], k) is not None

    def healthy():
        alive = all(t.is_alive() for name, t in workers(api).items() if name != "init_queue")
        return alive and vm.empty() and api._is_login

    attack = []
    if channel.startswith("get:"):
        target = inputs[channel[4:]]
        plain = {"Reqqueue": {"reqfuncname": "_get_trading_day", "ReqID": "g"},
                 "Orderqueue": {"reqfuncname": "cancel_order", "ReqID": "g", "order_id": "none",
                                "OrderMemo": ""},
                 "quote_queue": fill_account.quote("m2605")}[channel[4:]]

        attack += raising_gets(target, plain)
    elif channel == "Reqqueue":
        for name in ("_get_trading_day", "get_position", "get_symbol_order", "get_quote",
                     "get_account_ctp", "get_symbol_info"):
            attack += [(api._Reqqueue.put, item) for item in request_items(
                {"reqfuncname": name, "ReqID": 1, "InstrumentID": "rb2601"})]
        attack += [(api._Reqqueue.put, item) for item in request_items(
            {"Subscribe": ["rb2601"], "ReqID": 1})]
        attack += [(api._Reqqueue.put, item) for item in request_items(
            {"UnSubscribe": ["m2605"], "ReqID": 1})]
    elif channel == "Orderqueue":
        order = {"reqfuncname": "insert_order", "ReqID": 1, "InstrumentID": "rb2601",
                 "ExchangeID": "SHFE", "Direction": "Buy", "Offset": "Open", "Volume": 1,
                 "LimitPrice": 3000.0, "OrderMemo": "", "HedgeFlag": "1"}
        attack += [(api._Orderqueue.put, item) for item in request_items(order)]
        attack += [(api._Orderqueue.put, item) for item in request_items(
            {"reqfuncname": "cancel_order", "ReqID": 1, "order_id": "x", "OrderMemo": ""})]
    elif channel == "quote_queue":
        attack += [(api._quote_queue.put, item)
                   for item in request_items(fill_account.quote("rb2601"))]
    else:
        # The channels the session writes to: their put raises while events, quotes,
        # subscriptions and answers go out.
        targets = {"Notify": list(notify.values()), "MarketDataqueue": [md],
                   "Subscribequeue": [sub]}[channel]

        def provoke(make_error):
            for t in targets:
                t.error = make_error
            api._quote_queue.put(fill_account.quote("m2605") | {"Volume": 5000 + counter[0]})
            api._Reqqueue.put({"Subscribe": ["rb2601", "x9999"], "ReqID": "s"})
            api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": "r"})
            api._Orderqueue.put({"reqfuncname": "cancel_order", "ReqID": "c", "order_id": "none",
                                 "OrderMemo": ""})
            ex.publish(fill_account.quote("rb2601") | {"Volume": 7000 + counter[0]})
            api.OnRtnOrder(order_return(counter[0]))
            time.sleep(0.05)
            for t in targets:
                t.error = None

        from velmora.libs import thosttraderapi as td

        def order_return(n):
            return td.CThostFtdcOrderField(FrontID=9, SessionID=9, OrderRef=str(n),
                                           InstrumentID="rb2601", ExchangeID="SHFE",
                                           OrderStatus="5", Direction="0", CombOffsetFlag="0",
                                           VolumeTotalOriginal=1)

        for make_error in errors() + [lambda n: KeyboardInterrupt(n), lambda n: SystemExit(n)]:
            for _ in range(20):
                attack.append((provoke, make_error))
    sent, served, lost = run_attack(attack, probe, healthy)
    text = log_text(api)
    dead = [name for name, t in workers(api).items() if name != "init_queue" and not t.is_alive()]
    print(json.dumps(dict(objects=sent, served=served, lost=lost, dead=len(dead),
                          logged=text.count("无法") + text.count("请求未执行"))))
    for a in made:
        a.Release()
    ex.close()


# ---- the market-data session

def md_child(channel):
    from velmora import paper
    from velmora.libs import korvane

    from live_session import BROKER, PASSWORD, SHORT, USER, set_settings, wait_for

    set_settings(dict(SHORT, flow_control_window=0.01, user_get_retry=0.01))
    ex = paper.Exchange("20261212")
    ex.add_account(BROKER, USER, PASSWORD)
    front = ex.open_md_front()
    folder = tempfile.mkdtemp(prefix="velmora-hostile-md-")
    ans, sub, quotes = Flaky(), Flaky(), Flaky()
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address], Subscribequeue=sub,
                        quote_queue=quotes, Notify={"ans_queue": ans}, flowfile=folder)
    assert ans.get(timeout=10) is True
    counter = [0]

    def probe():
        counter[0] += 1
        iid = f"p{counter[0]:05d}"
        sub.inner.put({"Subscribe": [iid], "ReqID": iid})
        if not wait_for(lambda: any(r["InstrumentIDList"] == [iid]
                                    for r in list(api._ReqID.values())), PROBE_WAIT):
            return False
        ex.publish(dict(InstrumentID=iid, LastPrice=1.0, Volume=1, UpdateTime="09:00:00"))
        end = time.monotonic() + PROBE_WAIT
        while time.monotonic() < end:
            try:
                got = quotes.get(timeout=0.05)
            except Exception:
                continue
            if got.get("InstrumentID") == iid:
                return True
        return False

    def healthy():
        return all(t.is_alive() for t in (api.CheckSubscribeMarketData, api.sendreqqry))

    attack = []
    if channel == "get:Subscribequeue":
        attack += raising_gets(sub, {"Subscribe": ["rb2601"]})
    elif channel == "Subscribequeue":
        attack += [(sub.inner.put, item) for item in request_items(
            {"Subscribe": ["rb2601"], "ReqID": 1})]
        attack += [(sub.inner.put, item) for item in request_items(
            {"UnSubscribe": ["rb2601"], "ReqID": 1})]
    else:
        target = quotes if channel == "quote_queue" else ans

        def provoke(make_error):
            target.error = make_error
            ex.publish(dict(InstrumentID="rb2601", LastPrice=1.0, Volume=counter[0] + 10,
                            UpdateTime="09:00:00"))
            front.drop_connections() if channel == "Notify" else None
            time.sleep(0.05)
            if channel == "Notify":
                wait_for(lambda: api._is_login, 5.0)
                time.sleep(0.05)
            target.error = None

        sub.inner.put({"Subscribe": ["rb2601"]})
        for make_error in errors() + [lambda n: KeyboardInterrupt(n)]:
            for _ in range(10):
                attack.append((provoke, make_error))
    sent, served, lost = run_attack(attack, probe, healthy)
    dead = [t for t in (api.CheckSubscribeMarketData, api.sendreqqry) if not t.is_alive()]
    print(json.dumps(dict(objects=sent, served=served, lost=lost, dead=len(dead), logged=0)))
    api.Release()
    ex.close()


def main():
    rows = []
    for cls, channel in CHANNELS:
        began = time.monotonic()
        p = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", cls, channel],
                           capture_output=True, text=True, errors="replace")
        lines = [ln for ln in p.stdout.splitlines() if ln.startswith("{")]
        result = json.loads(lines[-1]) if lines else dict(objects=0, served=0, lost=1, dead=0)
        result.update(cls=cls, channel=channel, crashed=p.returncode != 0,
                      seconds=round(time.monotonic() - began, 1))
        if p.returncode != 0:
            result["rc"] = p.returncode
            result["tail"] = p.stderr[-300:]
        rows.append(result)
        print(f"{cls:<10}{channel:<20}objects {result['objects']:>5}  served after "
              f"{result['served']:>5}  lost {result['lost']}  workers dead {result['dead']}  "
              f"crashed {int(result['crashed'])}"
              f"  ({result['seconds']} s)", flush=True)
        if p.returncode != 0:
            print("    " + result["tail"].replace("\n", "\n    "))
    total = sum(r["objects"] for r in rows)
    lost = sum(r["lost"] for r in rows)
    crashed = sum(r["crashed"] for r in rows)
    dead = sum(r["dead"] for r in rows)
    print(f"total               objects {total}, sessions lost {lost}, workers dead {dead}, "
          f"processes crashed {crashed}")
    return 0 if lost == 0 and dead == 0 and crashed == 0 else 1


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        cls, channel = sys.argv[2], sys.argv[3]
        (trader_child if cls == "TraderApi" else md_child)(channel)
        sys.exit(0)
    sys.exit(main())
