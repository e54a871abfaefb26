"""A user's subclass that uses its object before the session class's __init__ made the session:
an operation, a read or a write of the session's attributes says that the session is not made,
naming what was used; nothing of it is kept to hide the session's own attributes later."""

import inspect

import pytest

import roster_data
import velmora.libs.korvane as korvane

CLASSES = list(roster_data.ROSTER)


def unmade(cls_name):
    return (f"the session is not made: {cls_name}.__init__() has not run on this 'Mine' object "
            "(a subclass's __init__ calls it, as super().__init__(...))")


def never_made(cls_name):
    """An object of a subclass whose __init__ never calls the class's own."""
    class Mine(getattr(korvane, cls_name)):
        def __init__(self, *args, **kw):
            self.mine = "own"
    return Mine()


def operations(cls):
    return [name for name, fn in vars(cls).items()
            if inspect.isfunction(fn) and name != "__init__"]


def call_with_nones(fn, obj):
    """fn called on obj with None for each parameter without a default."""
    params = list(inspect.signature(fn).parameters.values())[1:]
    args = [None for p in params if p.default is p.empty and p.kind == p.POSITIONAL_OR_KEYWORD]
    return fn(obj, *args)


@pytest.mark.parametrize("cls_name", CLASSES)
def test_every_operation_says_the_session_is_not_made(cls_name):
    cls = getattr(korvane, cls_name)
    obj = never_made(cls_name)
    wrong = {}
    for name in operations(cls):
        try:
            got = call_with_nones(getattr(obj, name).__func__, obj)
        except Exception as e:  # noqa: BLE001 - the refusal is what is compared
            got = (type(e), str(e))
        if got != (RuntimeError, f"{cls_name}.{name}(): {unmade(cls_name)}"):
            wrong[name] = got
    assert not wrong
    assert operations(cls)
    assert obj.mine == "own"  # its own names are its own


# A name of the session each class serves with a setter, and one it serves read-only.
WRITABLE = [("TraderApi", "_OrderRef", "_OrderDict"), ("MdApi", "_is_login", "_Quote"),
            ("TraderBackTestApi", "TradingDay", "_TradeData")]


@pytest.mark.parametrize("cls_name, name, read_only", WRITABLE)
def test_a_read_of_the_sessions_attributes_says_the_session_is_not_made(cls_name, name,
                                                                        read_only):
    obj = never_made(cls_name)
    for attribute in (name, read_only):
        with pytest.raises(AttributeError) as got:
            getattr(obj, attribute)
        assert str(got.value) == (f"'Mine' object has no attribute '{attribute}': "
                                  f"{unmade(cls_name)}")
        assert not hasattr(obj, attribute)
    # A name the session does not serve is the object's own, as ever.
    with pytest.raises(AttributeError, match="^'Mine' object has no attribute 'nothing'$"):
        obj.nothing


@pytest.mark.parametrize("cls_name, name, _read_only", WRITABLE)
def test_a_write_of_the_sessions_attribute_before_the_session_is_made_is_refused(
        cls_name, name, _read_only):
    class Mine(getattr(korvane, cls_name)):
        def __init__(self, *args, **kw):
            self.mine = "own"      # a name of its own: kept
            setattr(self, name, 777)
            super().__init__(*args, **kw)

    obj = Mine.__new__(Mine)
    with pytest.raises(AttributeError) as got:
        obj.__init__()
    assert str(got.value) == f"cannot set '{name}': {unmade(cls_name)}"
    # Nothing kept that would hide the session's own once it is made.
    assert vars(obj) == {"mine": "own"}
