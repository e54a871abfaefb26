import velmora.linkwell as lw
from conftest import SAFETY


def test_native_messages_keep_their_place_among_python_items():
    chan = lw.ThreadChan()
    chan.put("a")
    lw._put_native_texts(chan, ["b", "c"])
    chan.put("d")
    assert [chan.get(timeout=SAFETY) for _ in range(4)] == ["a", "b", "c", "d"]


def test_native_messages_through_iteration_and_clear():
    chan = lw.ThreadChan()
    lw._put_native_texts(chan, [f"tick{i}" for i in range(1000)] + ["exception"])
    got = []
    for item in chan:
        if item == "exception":
            break
        got.append(item)
    assert got == [f"tick{i}" for i in range(1000)]
    lw._put_native_texts(chan, ["x"])
    chan.clear()
    assert chan.empty()
