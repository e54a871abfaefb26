"""A user's subclass of TraderApi, made to add methods of its own: its objects have the session's
attributes (data_lock, the books, the settings) as the class's own objects do, and its own names,
set in its __init__ or defined in its body, come first."""

import pytest

from velmora.libs import korvane

from held_account import ORDER, PRICE, exchange, start  # noqa: F401
from live_session import USER, wait_for

BOUND = 20.0


class Mine(korvane.TraderApi):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.placed = []
        self._spare = None

    def place(self, price):
        oid = next(iter(self.insert_order(dict(ORDER, LimitPrice=price))))
        self.placed.append(oid)
        return oid

    def working(self):
        with self.data_lock:
            return {o: self._OrderDict[o]["OrderStatus"] for o in self.placed}

    # A name of its own that the session also serves: the subclass's comes first.
    def threads(self):
        return "mine"

    @property
    def _Quote(self):
        return "mine"

    @property
    def spare(self):
        return self._spare

    @spare.setter
    def spare(self, value):
        self._spare = ("set", value)


def test_a_subclass_has_the_session_attributes_and_its_own(start):
    api = start(cls=Mine)
    oid = api.place(PRICE - 10)  # rests at the exchange
    assert wait_for(lambda: api.working() == {oid: "3"}, timeout=BOUND), api.working()
    with api.data_lock:
        assert api._OrderDict[oid]["LimitPrice"] == PRICE - 10
        assert api._TradeDict == {}
        assert api._PositionDetailData["InstrumentID"].to_list() == ["rb2601"]
    assert api._UserID == USER and api._FTDmaxsize["ReqQry"] > 0
    assert any(r.get("reqfuncname") for r in api._ReqID.values())
    # Its own names: set in its __init__, and defined in its body over the session's.
    assert api.placed == [oid] and vars(api)["placed"] == [oid]
    assert api.threads() == "mine" and api._Quote == "mine"
    api.spare = 1
    assert api.spare == ("set", 1)
    # A write of the session's reaches the session, not the object's own dict; one it serves
    # read-only is refused as for the class's own objects.
    api._OrderRef = 41
    assert api._OrderRef == 41 and "_OrderRef" not in vars(api)
    with pytest.raises(AttributeError, match="property 'data_lock' of 'Mine' object has no setter"):
        api.data_lock = None
