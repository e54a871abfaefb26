"""The names of this process's native threads, read from /proc."""

import os


def thread_names():
    """A thread that ends between the listing and the read is left out, not an error."""
    names = []
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/comm") as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            pass
    return names
