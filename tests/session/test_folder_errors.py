"""A log or flow folder that cannot be made raises the OSError that os.makedirs raises for it."""

import errno
import os

import pytest

from live_session import BROKER, USER


def file_at(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "w").close()


# (case, s, the file in the way (relative to the root folder), error, errno, failing folder)
CASES = [
    ("root folder is a file", "", "root", NotADirectoryError, errno.ENOTDIR, "root/logs"),
    ("a parent is a file", "", f"root/logs/{BROKER}", NotADirectoryError, errno.ENOTDIR,
     f"root/logs/{BROKER}/{USER}/"),
    ("log folder is a file", "x", f"root/logs/{BROKER}/{USER}/x", FileExistsError, errno.EEXIST,
     f"root/logs/{BROKER}/{USER}/x"),
    ("flow folder is a file", "x", f"root/flows/{BROKER}/{USER}/FlowTrader/x", FileExistsError,
     errno.EEXIST, f"root/flows/{BROKER}/{USER}/FlowTrader/x"),
    ("name too long", "n" * 300, None, OSError, errno.ENAMETOOLONG,
     f"root/logs/{BROKER}/{USER}/" + "n" * 300),
]


@pytest.mark.parametrize("case, s, blocker, error, code, failing", CASES, ids=[c[0] for c in CASES])
def test_folder_error(session, tmp_path, case, s, blocker, error, code, failing):
    if blocker:
        file_at(str(tmp_path / blocker))
    root = str(tmp_path / "root")
    with pytest.raises(OSError) as raised:
        session(flowfile=root, s=s)
    e = raised.value
    assert (type(e), e.errno, e.filename) == (error, code, f"{tmp_path}/{failing}")
    # The very error os.makedirs gives for the folders the session makes, in its order.
    with pytest.raises(OSError) as expected:
        os.makedirs(f"{root}/logs/{BROKER}/{USER}/{s}", exist_ok=True)
        os.makedirs(f"{root}/flows/{BROKER}/{USER}/FlowTrader/{s}", exist_ok=True)
    assert (type(e), e.args, e.filename, str(e)) == (
        type(expected.value), expected.value.args, expected.value.filename, str(expected.value))
