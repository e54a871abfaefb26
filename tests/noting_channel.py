"""A user's subclass of linkwell.ThreadChan whose put and get are its own: each notes its items,
then does what our channel does, so a test sees which of them the session called."""

from velmora import linkwell


class Noting(linkwell.ThreadChan):
    def __init__(self, *args):
        super().__init__(*args)
        self.put_items, self.got_items = [], []

    def put(self, item, block=True, timeout=None):
        self.put_items.append(item)
        return super().put(item, block, timeout)

    def get(self, block=True, timeout=None):
        item = super().get(block, timeout)
        self.got_items.append(item)
        return item


def noting_on_the_object():
    """Our own channel whose put and get are set on the object, not in a class."""
    chan = Plain()
    chan.put_items, chan.got_items = [], []

    def put(item, block=True, timeout=None):
        chan.put_items.append(item)
        return linkwell.ThreadChan.put(chan, item, block, timeout)

    def get(block=True, timeout=None):
        item = linkwell.ThreadChan.get(chan, block, timeout)
        chan.got_items.append(item)
        return item

    chan.put, chan.get = put, get
    return chan


class Plain(linkwell.ThreadChan):
    """A subclass of its own that keeps our put and get (and so takes attributes)."""
