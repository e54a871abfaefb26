"""The native CSV writer of the book files: the bytes polars writes for the same records, and a
file that a killed writer leaves whole."""

import os
import random
import signal
import struct
import subprocess
import sys
import textwrap
import time

import polars as pl
import pytest

from velmora.libs import _coretest as c

NAN, INF = float("nan"), float("inf")
FLOATS = [0.1, 1e-05, 1.5e-05, 0.0001, 2.5e-07, 1e15, 1e16, 123456789.125, -0.0, 0.0, NAN, INF,
          -INF, 5e-324, 1.7976931348623157e308, 1.0, 100.0, 1e22, -3.75e-12, 0.30000000000000004]
TEXTS = ["rb2601", "a,b", 'say "hi"', '"', "two\nlines", "cr\rx", "多头,空头", "", " pad ",
         "tab\t", "é", "#", ";", "x\"\n,"]


def polars_csv(rows):
    return c.sample_to_frame(rows).write_csv(null_value="")


@pytest.mark.parametrize("rows", [
    [],
    [{"LimitPrice": v, "InstrumentID": "f"} for v in FLOATS],
    [{"InstrumentID": t, "Direction": d} for t, d in zip(TEXTS, "0a,\"\n 9" + "1" * 20)],
    [{"Direction": ""}, {"Direction": ","}, {"Direction": '"'}, {"Direction": "\n"}],
    [{"Volume": -(2**31), "OrderRef": 2**62, "is_local": True},
     {"Volume": 2**31 - 1, "OrderRef": -(2**63), "is_local": False}],
    # Optional groups: their columns only when some row has them; a missing value is empty.
    [{"InstrumentID": "a"}, {"InstrumentID": "b", "strike_ratio": 0.5, "OptionsType": "1"},
     {"InstrumentID": "c", "OpenRatioByVolume": 1e-05}],
    [{"InstrumentID": "only", "OptionsType": ""}],
], ids=["empty", "floats", "texts", "chars", "ints-bools", "groups", "empty-code"])
def test_text_is_what_polars_writes(rows):
    assert c.sample_to_csv(rows) == polars_csv(rows)


def test_random_floats_are_written_as_polars_writes_them():
    rnd = random.Random(20261212)
    values = [struct.unpack("<d", rnd.getrandbits(64).to_bytes(8, "little"))[0]
              for _ in range(3000)]
    values += [rnd.uniform(-1e6, 1e6) for _ in range(1000)]
    values += [round(rnd.uniform(0, 10000), rnd.randint(0, 6)) * 10.0 ** rnd.randint(-9, 18)
               for _ in range(1000)]
    rows = [{"LimitPrice": v} for v in values]
    assert c.sample_to_csv(rows) == polars_csv(rows)


@pytest.mark.parametrize("raw", [
    b"ok", b"\xff", b"a\xe4\xb8", b"\xe4\xb8\xad\xe6", b"\xc0\xaf", b"\xed\xa0\x80", b"\xf0\x9f",
    b"\xf4\x90\x80\x80", b"\xe0\x80\x80", b"\x80,\x81", b"\xf0\x9f\x98\x80",
])
def test_text_that_is_not_utf8_is_written_as_python_reads_it(raw):
    expected = pl.DataFrame({"a": [raw.decode("utf-8", "replace")]}).write_csv(
        include_header=False).removesuffix("\n")
    assert c.csv_text_field(raw).decode() == expected


def test_file_is_replaced_whole_and_a_failed_write_keeps_the_old_one(tmp_path):
    path = tmp_path / "order.csv"
    rows = [{"InstrumentID": "rb2601", "LimitPrice": 3500.5}]
    c.sample_write_csv(str(path), rows)
    assert path.read_bytes() == polars_csv(rows).encode()
    c.sample_write_csv(str(path), [])
    assert path.read_text() == polars_csv([])
    assert os.listdir(tmp_path) == ["order.csv"]
    os.chmod(tmp_path, 0o500)
    try:
        if os.access(tmp_path, os.W_OK):  # root writes anyway: a missing folder fails instead
            path = tmp_path / "gone" / "order.csv"
        with pytest.raises(RuntimeError, match="cannot write .*order.csv.tmp"):
            c.sample_write_csv(str(path), rows)
    finally:
        os.chmod(tmp_path, 0o700)
    assert (tmp_path / "order.csv").read_text() == polars_csv([])


@pytest.mark.parametrize("second", [3500.5, 3500.6, 35000.5], ids=["same", "same-size", "longer"])
def test_a_file_already_holding_the_text_keeps_it_with_fresh_times(tmp_path, second):
    # The instrument cache is judged stale by its time: a rewrite that finds the same text must
    # still leave the file as fresh as a replacement would.
    path = tmp_path / "positions.csv"
    c.sample_write_csv(str(path), [{"InstrumentID": "rb2601", "LimitPrice": 3500.5}])
    old = time.time() - 2 * 86400
    os.utime(path, (old, old))
    rows = [{"InstrumentID": "rb2601", "LimitPrice": second}]
    c.sample_write_csv(str(path), rows)
    assert path.read_bytes() == polars_csv(rows).encode()
    assert os.stat(path).st_mtime > time.time() - 60
    assert os.listdir(tmp_path) == ["positions.csv"]


def finished_pid():
    """The id of a process that has ended."""
    p = subprocess.Popen([sys.executable, "-c", "pass"])
    p.wait()
    return p.pid


def test_stale_temporaries_are_removed_and_live_ones_kept(tmp_path):
    dead, live = finished_pid(), os.getpid()
    names = {f"order.csv.tmp.{dead}.3": False, f"PositionTest.json.tmp.{dead}.12": False,
             f"trade.csv.tmp.{live}.1": True, "order.csv": True, "notes.tmp.txt": True,
             f"x.tmp.{dead}": True, f"x.tmp.{dead}.y": True}
    for name in names:
        (tmp_path / name).write_text("part")
    c.remove_stale_replacements(str(tmp_path))
    assert sorted(os.listdir(tmp_path)) == sorted(n for n, kept in names.items() if kept)


ROWS, KILLS = 4000, 6


def check_whole(path):
    """The file holds one complete rewrite: every row, all of the same rewrite."""
    text = path.read_text()
    lines = text.split("\n")
    assert lines[0].startswith("InstrumentID,") and lines[-1] == ""
    frame = pl.read_csv(path, schema_overrides=c.sample_schema())
    assert frame.height == ROWS
    assert frame["Volume"].n_unique() == 1
    return frame["Volume"][0]


def test_a_writer_killed_during_a_rewrite_leaves_a_whole_file(tmp_path):
    path = tmp_path / "ProductProperty.csv"
    script = textwrap.dedent(f"""
        from velmora.libs import _coretest
        _coretest.sample_csv_rewrites({str(path)!r}, {ROWS}, 1)
        print("ready", flush=True)
        _coretest.sample_csv_rewrites({str(path)!r}, {ROWS}, 10**9)
    """)
    for kill in range(KILLS):
        writer = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE)
        try:
            assert writer.stdout.readline() == b"ready\n"
            # Reads whole files while the writer goes on, until it is a few rewrites further.
            deadline = time.monotonic() + 30.0
            while check_whole(path) < 2 + kill and time.monotonic() < deadline:
                pass
        finally:
            writer.send_signal(signal.SIGKILL)
            writer.wait()
            writer.stdout.close()
        check_whole(path)
        leftovers = [n for n in os.listdir(tmp_path) if n != path.name]
        assert all(n.startswith(path.name + ".tmp.") for n in leftovers)
        c.remove_stale_replacements(str(tmp_path))
        assert os.listdir(tmp_path) == [path.name]
