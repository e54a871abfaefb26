"""The four session classes: bases, documentation, operations and load-time defaults."""
import inspect
import subprocess
import sys
import textwrap
import types

import pytest

import roster_data
import velmora.libs.korvane as korvane

CLASSES = list(roster_data.ROSTER)
# What a class body holds besides its operations: nanobind's allocator and the
# instance attribute dictionary.
# The type's own entries, the attribute slots among them (which subclasses inherit).
NOT_OPERATIONS = {"__new__", "__dict__", "__weakref__", "__doc__", "__module__",
                  "__getattribute__", "__setattr__", "__delattr__"}


def binding(name):
    """The CTP binding the load bound as tdapi / mdapi."""
    if hasattr(korvane, name):
        return getattr(korvane, name)
    import importlib
    return importlib.import_module(
        {"tdapi": "velmora.libs.thosttraderapi", "mdapi": "velmora.libs.thostmduserapi"}[name])


def roster_function(cls_name, params):
    """A plain function with the roster's signature, to compare signatures with."""
    ns = {"tdapi": binding("tdapi"), "mdapi": binding("mdapi")}
    exec(f"from __future__ import annotations\ndef f{params}: pass\n", ns)
    return ns["f"]


def test_roster_sizes_and_shared_names():
    sizes = {name: len(entry[3]) for name, entry in roster_data.ROSTER.items()}
    assert sizes == {"TraderApi": 125, "MdApi": 25, "TraderBackTestApi": 50, "MdBackTestApi": 3}
    live = [name for name, _p, _h in roster_data.TRADER_API]
    backtest = [name for name, _p, _h in roster_data.TRADER_BACKTEST_API if name != "backtest_quote"]
    # The backtest's names are live names in the same relative order.
    assert backtest == [name for name in live if name in backtest]
    md = [name for name, _p, _h in roster_data.MD_API]
    assert [name for name, _p, _h in roster_data.MD_BACKTEST_API] == ["__init__", "_Join", "ReqBack"]
    assert {"_Join", "ReqBack"} <= set(md)


def test_classes_are_bound_in_order():
    names = [n for n in vars(korvane) if n in roster_data.ROSTER]
    assert names == CLASSES


@pytest.mark.parametrize("cls_name", CLASSES)
def test_class_base_module_and_documentation(cls_name):
    binding_name, base, doc, _ops = roster_data.ROSTER[cls_name]
    cls = getattr(korvane, cls_name)
    assert cls.__bases__ == (getattr(binding(binding_name), base),)
    assert cls.__name__ == cls_name
    assert cls.__module__ == "korvane"
    assert cls.__doc__ == doc


def test_backtest_classes_do_not_derive_from_live_classes():
    assert not issubclass(korvane.TraderBackTestApi, korvane.TraderApi)
    assert not issubclass(korvane.MdBackTestApi, korvane.MdApi)


@pytest.mark.parametrize("cls_name", CLASSES)
def test_every_operation_is_on_the_roster(cls_name):
    ops = roster_data.ROSTER[cls_name][3]
    roster = {name: (params, help) for name, params, help in ops}
    built = [name for name in vars(korvane.__dict__[cls_name]) if name not in NOT_OPERATIONS]
    off_roster = [name for name in built if name not in roster]
    assert not off_roster, f"{cls_name} has operations that are not on the roster: {off_roster}"
    # Definition order is the roster's.
    order = [name for name, _p, _h in ops]
    assert built == sorted(built, key=order.index)

    cls = getattr(korvane, cls_name)
    for name in built:
        fn = vars(cls)[name]
        params, help = roster[name]
        assert isinstance(fn, types.FunctionType), f"{cls_name}.{name} is no plain operation"
        assert fn.__qualname__ == f"{cls_name}.{name}"
        assert fn.__module__ == "korvane"
        first, *rest = fn.__doc__.split("\n")
        assert first == f"{cls_name}.{name}{params}"
        if help is not None:
            assert fn.__doc__ == first + (f"\n\n{help}" if help else "")
        # The operation takes exactly the parameters and defaults its signature shows.
        want = inspect.signature(roster_function(cls_name, params))
        got = inspect.signature(fn)
        assert [(p.name, p.kind, p.default, p.annotation) for p in got.parameters.values()] == \
            [(p.name, p.kind, p.default, p.annotation) for p in want.parameters.values()]
        assert got.return_annotation == want.return_annotation


def test_declared_types_are_texts():
    trader = korvane.TraderApi.__init__.__annotations__
    backtest = korvane.TraderBackTestApi.__init__.__annotations__
    assert trader["Reqqueue"] == "linkwell.ThreadChan"
    assert trader["MarketDataqueue"] == "List[linkwell.ThreadChan]"
    assert backtest["Reqqueue"] == "linkwell.ProcessChan"
    assert backtest["backtest"] == "BackTest"
    assert korvane.MdApi.__init__.__annotations__["quote_queue"] == "linkwell.ProcessChan"


@pytest.mark.parametrize("call", [
    lambda: korvane.TraderApi("9999", "u"),                      # Password missing
    lambda: korvane.TraderApi(*range(23)),                       # one positional too many
    lambda: korvane.TraderBackTestApi("9999", "u", "p"),         # backtest is required
    lambda: korvane.MdBackTestApi(),
    lambda: korvane.MdBackTestApi(None, BrokerID="9999"),        # takes no further keywords
    lambda: korvane.TraderApi("9999", "u", "p", BrokerID="x"),   # given twice
])
def test_argument_errors_come_before_the_operation_runs(call):
    with pytest.raises(TypeError):
        call()


class Received(Exception):
    """Raised by a stand-in implementation with the arguments it was handed."""


@pytest.fixture
def received(monkeypatch):
    """received(cls, *args, **kw): the arguments cls's constructor hands on, by name."""
    def call(cls, *args, **kw):
        init = cls.__init__
        def impl(*passed, **further):
            raise Received(passed, further)
        monkeypatch.setitem(init.__globals__, "_impl", impl)
        with pytest.raises(Received) as exc:
            cls(*args, **kw)
        monkeypatch.undo()
        passed, further = exc.value.args
        names = [p for p in inspect.signature(init).parameters if p != "kwargs"]
        return dict(zip(names, passed), **further)
    return call


TRADER_ARGS = ("9999", "u", "p")


def test_map_and_list_defaults_are_one_object_per_operation(received):
    first = received(korvane.TraderApi, *TRADER_ARGS)
    second = received(korvane.TraderApi, "other", "v", "q")
    assert first["Notify"] == {} and first["Notify"] is second["Notify"]
    assert first["MarketDataqueue"] == [] and first["MarketDataqueue"] is second["MarketDataqueue"]
    backtest = received(korvane.TraderBackTestApi, *TRADER_ARGS, None)
    assert backtest["Notify"] == {} and backtest["Notify"] is not first["Notify"]
    assert backtest["MarketDataqueue"] is not first["MarketDataqueue"]
    md = received(korvane.MdApi, *TRADER_ARGS)
    assert md["Notify"] is received(korvane.MdApi, *TRADER_ARGS)["Notify"]
    assert md["Notify"] is not received(korvane.MdBackTestApi, None)["Notify"]


def test_topic_defaults_are_the_quick_resume_mode(received):
    quick = binding("tdapi").THOST_TERT_QUICK
    for cls, args in [(korvane.TraderApi, TRADER_ARGS),
                      (korvane.TraderBackTestApi, TRADER_ARGS + (None,))]:
        got = received(cls, *args)
        assert got["PrivateTopic"] == quick and got["PublicTopic"] == quick


@pytest.mark.parametrize("cls_name, args, limits", [
    ("TraderApi", TRADER_ARGS, roster_data.TRADER_LIMITS),
])
def test_each_session_gets_its_own_default_limits(received, cls_name, args, limits):
    cls = getattr(korvane, cls_name)
    first = received(cls, *args)["_FTDmaxsize"]
    assert first == limits and list(first) == list(limits)
    # Limits one session learns after its login stay with that session.
    first["Session"], first["ReqQry"] = 50, 10
    second = received(cls, *args)["_FTDmaxsize"]
    assert second == limits and second is not first


@pytest.mark.parametrize("cls_name, args, limits", [
    ("TraderBackTestApi", TRADER_ARGS + (None,), roster_data.TRADER_LIMITS),
    ("MdBackTestApi", (None,), roster_data.MD_LIMITS),
])
def test_backtest_objects_share_the_default_limits(received, cls_name, args, limits):
    cls = getattr(korvane, cls_name)
    first = received(cls, *args)["_FTDmaxsize"]
    assert first == limits and list(first) == list(limits)
    assert received(cls, *args)["_FTDmaxsize"] is first


def test_market_data_clients_share_the_one_default_limits(received):
    # The market-data client never changes its limits: one table serves every client.
    first = received(korvane.MdApi, *TRADER_ARGS)["_FTDmaxsize"]
    assert first == roster_data.MD_LIMITS and list(first) == list(roster_data.MD_LIMITS)
    assert received(korvane.MdApi, "other", "v", "q")["_FTDmaxsize"] is first


def test_given_objects_arrive_unchanged_and_uncopied(received):
    limits, notify, quotes, odd = {"Session": 1}, {"rtn_queue": object()}, [object()], object()
    got = received(korvane.TraderApi, *TRADER_ARGS, _FTDmaxsize=limits, Notify=notify,
                   MarketDataqueue=quotes, Reqqueue=odd, ProductionMode=1)
    assert got["_FTDmaxsize"] is limits and got["Notify"] is notify
    assert got["MarketDataqueue"] is quotes and got["Reqqueue"] is odd
    assert got["ProductionMode"] == 1


def test_further_keywords_are_accepted(received):
    got = received(korvane.TraderApi, *TRADER_ARGS, no_such_parameter=1)
    assert got["BrokerID"] == "9999" and got["no_such_parameter"] == 1


FOREIGN_BINDING = textwrap.dedent("""
    import importlib.abc, sys, types

    class Spi:
        pass

    tdapi = types.ModuleType("openctp_ctp.tdapi")
    tdapi.CThostFtdcTraderSpi = type("CThostFtdcTraderSpi", (Spi,), {})
    tdapi.THOST_TERT_QUICK = 2
    mdapi = types.ModuleType("openctp_ctp.mdapi")
    mdapi.CThostFtdcMdSpi = type("CThostFtdcMdSpi", (Spi,), {})
    package = types.ModuleType("openctp_ctp")
    package.tdapi, package.mdapi = tdapi, mdapi
    sys.modules.update({"openctp_ctp": package, "openctp_ctp.tdapi": tdapi,
                        "openctp_ctp.mdapi": mdapi})

    class NoOwnMdBinding(importlib.abc.MetaPathFinder):
        def find_spec(self, name, path, target=None):
            if name == "velmora.libs.thostmduserapi":
                raise ImportError("no market-data binding here")

    sys.meta_path.insert(0, NoOwnMdBinding())
    import velmora.libs.korvane as k
    assert k.tdapi is tdapi and k.mdapi is mdapi
    assert k.TraderApi.__bases__ == (tdapi.CThostFtdcTraderSpi,)
    assert k.MdBackTestApi.__bases__ == (mdapi.CThostFtdcMdSpi,)
    assert k.TraderApi.__module__ == "korvane"
    for cls, args in [(k.TraderApi, ("9999", "u", "p")), (k.MdApi, ("9999", "u", "p")),
                      (k.TraderBackTestApi, ("9999", "u", "p", None)),
                      (k.MdBackTestApi, (None,))]:
        try:
            cls(*args)
        except RuntimeError as e:
            assert "openctp_ctp" in str(e) and cls.__name__ in str(e), e
        else:
            raise AssertionError(f"{cls.__name__} was created over a foreign binding")
    print("refused")
""")


@pytest.mark.skipif(not hasattr(korvane, "tdapi"), reason="the load chooses no CTP provider yet")
def test_sessions_refuse_a_foreign_ctp_binding():
    out = subprocess.run([sys.executable, "-c", FOREIGN_BINDING], capture_output=True, text=True,
                         timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout.rstrip().endswith("refused")


READ_ONLY = [("TraderApi", "_PositionDetailData"), ("TraderApi", "_OrderData"),
             ("MdApi", "_Quote"), ("TraderBackTestApi", "_TradeData")]


@pytest.mark.parametrize("cls_name, name", READ_ONLY)
def test_an_attribute_without_setter_refuses_writes(cls_name, name):
    # Written to the instance, it would hide the session's own book from the user.
    obj = getattr(korvane, cls_name).__new__(getattr(korvane, cls_name))
    with pytest.raises(AttributeError, match=f"property '{name}' of '{cls_name}' object has no setter"):
        setattr(obj, name, {})
    with pytest.raises(AttributeError, match="no deleter"):
        delattr(obj, name)
