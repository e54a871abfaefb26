import gc
import weakref

import velmora.linkwell as lw
from velmora.libs._coretest import linkwell as hooks
from linkwell_helpers import SAFETY


def test_native_messages_keep_their_place_among_python_items():
    chan = lw.ThreadChan()
    chan.put("a")
    hooks.put_native_texts(chan, ["b", "c"])
    chan.put("d")
    assert [chan.get(timeout=SAFETY) for _ in range(4)] == ["a", "b", "c", "d"]


def test_native_messages_through_iteration_and_clear():
    chan = lw.ThreadChan()
    hooks.put_native_texts(chan, [f"tick{i}" for i in range(1000)] + ["exception"])
    got = []
    for item in chan:
        if item == "exception":
            break
        got.append(item)
    assert got == [f"tick{i}" for i in range(1000)]
    hooks.put_native_texts(chan, ["x"])
    chan.clear()
    assert chan.empty()


class Order:
    pass


def test_cpp_reader_drops_python_items_safely():
    # The reader holds no GIL; the channel takes it to release each Python object.
    chan = lw.ThreadChan()
    orders = [Order() for _ in range(50)]
    refs = [weakref.ref(o) for o in orders]
    for o in orders:
        chan.put(o)
    hooks.put_native_texts(chan, ["tick"])
    del orders, o
    assert hooks.drain_from_cpp(chan, 51) == 1
    gc.collect()
    assert all(r() is None for r in refs)
    assert chan.empty()
