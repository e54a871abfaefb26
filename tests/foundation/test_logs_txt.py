import datetime
import os
import shutil

import pytest

from velmora.libs import _coretest, korvane

SEP = "\n------------------------------\n"


def today_file(folder, sf=""):
    return os.path.join(folder, datetime.date.today().strftime("%Y-%m-%d") + sf + ".txt")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


@pytest.mark.parametrize(
    "text, expected",
    [
        ("2025-03-07 09:30:00.000001 -下单成功\n", "2025-03-07 09:30:00.000001 -下单成功\n" + SEP),
        ("no final line end", "no final line end" + SEP),
        ("", SEP),
        ("two\nlines\n", "two\nlines\n" + SEP),
    ],
    ids=["line-end", "no-line-end", "empty", "several-lines"],
)
def test_entry_is_text_then_separator_in_utf8(tmp_path, capsys, text, expected):
    assert korvane.logs_txt(text, str(tmp_path)) is None
    assert read_bytes(today_file(str(tmp_path))) == expected.encode("utf-8")
    assert capsys.readouterr().out == text + "\n"


def test_entries_are_appended(tmp_path):
    for text in ("a\n", "b\n"):
        korvane.logs_txt(text, str(tmp_path), _print=False)
    assert read_bytes(today_file(str(tmp_path))).decode() == "a\n" + SEP + "b\n" + SEP


@pytest.mark.parametrize("quiet", [False, 0, "", None], ids=["False", "zero", "empty", "None"])
def test_print_false_keeps_console_quiet(tmp_path, capsys, quiet):
    korvane.logs_txt("x", str(tmp_path), quiet)
    assert capsys.readouterr().out == ""
    assert read_bytes(today_file(str(tmp_path))) == ("x" + SEP).encode()


def test_suffix_names_its_own_file(tmp_path):
    korvane.logs_txt("plain", str(tmp_path), False)
    korvane.logs_txt("md", str(tmp_path), False, sf="_md")
    assert read_bytes(today_file(str(tmp_path))) == ("plain" + SEP).encode()
    assert read_bytes(today_file(str(tmp_path), "_md")) == ("md" + SEP).encode()
    assert sorted(os.listdir(tmp_path)) == sorted(
        os.path.basename(today_file(str(tmp_path), s)) for s in ("", "_md")
    )


def test_missing_folders_are_created(tmp_path):
    folder = tmp_path / "a" / "b" / "c"
    korvane.logs_txt("deep", str(folder), _print=False)
    assert read_bytes(today_file(str(folder))) == ("deep" + SEP).encode()


def test_folder_with_trailing_slash(tmp_path):
    korvane.logs_txt("x", str(tmp_path) + "/", _print=False)
    assert read_bytes(today_file(str(tmp_path))) == ("x" + SEP).encode()


@pytest.mark.parametrize("logfile", ["", None])
def test_empty_folder_means_logs_beside_the_module(logfile):
    folder = os.path.join(os.path.dirname(os.path.abspath(korvane.__file__)), "logs")
    path = today_file(folder)
    before = read_bytes(path) if os.path.exists(path) else None
    try:
        korvane.logs_txt("default folder", logfile, _print=False)
        assert read_bytes(path) == (before or b"") + ("default folder" + SEP).encode()
    finally:
        if before is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            with open(path, "wb") as f:
                f.write(before)


def test_folder_that_is_a_file_fails_after_printing(tmp_path, capsys):
    blocker = tmp_path / "taken"
    blocker.write_text("")
    with pytest.raises(FileExistsError):
        korvane.logs_txt("lost entry", str(blocker))
    assert capsys.readouterr().out == "lost entry\n"
    assert blocker.read_text() == ""
    with pytest.raises(NotADirectoryError):
        korvane.logs_txt("lost entry", str(blocker / "below"), _print=False)


def test_documentation_text():
    assert korvane.logs_txt.__doc__ == "logs_txt(e, logfile, _print=True, sf='')"


def test_keyword_arguments(tmp_path):
    korvane.logs_txt(e="k", logfile=str(tmp_path), _print=False, sf="_k")
    assert read_bytes(today_file(str(tmp_path), "_k")) == ("k" + SEP).encode()


# The dated file stays open between entries; what reaches the disk is the same as when each entry
# opened the file afresh, whatever happens to the file or its folder in between.

def test_interleaved_entries_keep_their_bytes(tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    expected = {}
    for i in range(300):
        folder, sf = (a, b)[i % 2], ("", "_md")[i % 3 == 0]
        text = f"第{i}行\n" if i % 5 else f"{i}"
        korvane.logs_txt(text, str(folder), False, sf)
        path = today_file(str(folder), sf)
        expected[path] = expected.get(path, "") + text + SEP
    for path, text in expected.items():
        assert read_bytes(path) == text.encode("utf-8")


@pytest.mark.parametrize("between", ["delete the file", "delete the folder", "move the file",
                                     "replace the file"])
def test_entry_after_the_file_went_goes_to_the_path(tmp_path, between):
    folder = tmp_path / "logs"
    korvane.logs_txt("before", str(folder), False)
    path = today_file(str(folder))
    if between == "delete the file":
        os.remove(path)
    elif between == "delete the folder":
        shutil.rmtree(folder)
    elif between == "move the file":
        os.rename(path, tmp_path / "kept.txt")
    else:
        os.rename(path, tmp_path / "kept.txt")
        with open(path, "wb") as f:
            f.write(b"new file\n")
    korvane.logs_txt("after", str(folder), False)
    start = b"new file\n" if between == "replace the file" else b""
    assert read_bytes(path) == start + ("after" + SEP).encode()
    if between in ("move the file", "replace the file"):
        assert read_bytes(tmp_path / "kept.txt") == ("before" + SEP).encode()


def test_a_new_day_starts_its_own_file(tmp_path):
    for day, text in [("2026-12-11", "late"), ("2026-12-12", "early"), ("2026-12-12", "next")]:
        _coretest.logs_txt_on(day, text, str(tmp_path))
    assert read_bytes(tmp_path / "2026-12-11.txt") == ("late" + SEP).encode()
    assert read_bytes(tmp_path / "2026-12-12.txt") == ("early" + SEP + "next" + SEP).encode()


def test_open_files_stay_few(tmp_path):
    def held():
        return [p for p in (os.path.realpath(f"/proc/self/fd/{fd}")
                            for fd in os.listdir("/proc/self/fd"))
                if p.startswith(str(tmp_path))]
    for i in range(50):
        korvane.logs_txt("x", str(tmp_path / str(i)), False)
    assert 1 <= len(held()) <= 16
    for i in range(50):
        assert read_bytes(today_file(str(tmp_path / str(i)))) == ("x" + SEP).encode()
