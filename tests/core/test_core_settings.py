"""The process settings object that test suites shorten time-outs through, and the README's table
of time-outs, which must say the values a plain install runs with and, with the list under it,
name every setting."""

import pathlib
import re

import pytest

from velmora.libs import _coretest as c

README = (pathlib.Path(__file__).resolve().parents[2] / "README.md").read_text(encoding="utf-8")


def time_outs_section():
    head, rest = README.split("\n## Time-outs\n", 1)
    section, tail = rest.split("\n## ", 1)
    return section, head + tail


def table_rows():
    """(first cell, value cell) of each row of the README's time-out table."""
    section = time_outs_section()[0]
    rows = re.findall(r"^\|(.*)\|$", section, re.M)
    cells = [[cell.strip() for cell in row.split("|")] for row in rows]
    return [(first, value) for first, value, *_ in cells[2:]]  # past the head and its rule


def named_rows():
    """{setting: the value its row gives} of the rows that name a setting: "2 s", "0.5 s" read as
    seconds, a plain count ("1,000") as an int."""
    named = {}
    for first, value in table_rows():
        name = re.fullmatch(r"`(\w+)`", first)
        if not name:
            continue
        seconds = re.fullmatch(r"([\d.]+) s", value)
        named[name[1]] = float(seconds[1]) if seconds else int(value.replace(",", ""))
    return named


def listed_under_table():
    """The settings the list under the table names: those that are no wait of their own."""
    section = time_outs_section()[0]
    under = section[section.index("\nThe settings object also holds "):]
    return re.findall(r"`(\w+)`", under)


def public_names(obj):
    return [n for n in dir(type(obj)) if not n.startswith("_")]


@pytest.fixture
def settings():
    saved = {name: getattr(c.settings, name) for name in public_names(c.settings)}
    yield c.settings
    for name, value in saved.items():
        setattr(c.settings, name, value)


def test_the_readme_table_gives_the_values_a_plain_install_runs_with():
    named = named_rows()
    # Every other row names its wait in words: a setting's name there would be a misspelt one.
    unnamed = [first for first, _ in table_rows() if first not in {f"`{n}`" for n in named}]
    assert all(first == "–" for first in unnamed), unnamed
    # The rest of the README names waits by their settings and leaves the values to the table.
    elsewhere = set(re.findall(r"`(\w+)`", time_outs_section()[1])) & set(public_names(c.settings))
    assert elsewhere and elsewhere <= set(named), elsewhere - set(named)
    for name, value in named.items():
        assert hasattr(c.settings, name), f"the README names no setting {name}"
        default = getattr(c.settings, name)
        assert (type(default), default) == (type(value), value), name
    assert isinstance(c.settings, c.Settings)


def test_the_table_and_the_list_under_it_name_every_setting():
    # A user of the test build sees every setting; each is a wait of the table or in the list of
    # polling intervals and pauses under it, so a removed row or a new setting fails here.
    table = [first.strip("`") for first, _ in table_rows() if first != "–"]
    listed = listed_under_table()
    assert len(table) == len(set(table)) and len(listed) == len(set(listed)), (table, listed)
    assert not set(table) & set(listed), set(table) & set(listed)
    settings = set(public_names(c.settings))
    assert set(listed) <= settings, set(listed) - settings
    assert set(table) | set(listed) == settings, settings - set(table) - set(listed)


def test_writes_reach_the_one_process_object(settings):
    settings.query_answer_timeout = 0.2
    assert c.core_query_answer_timeout() == 0.2
    assert c.settings.query_answer_timeout == 0.2


def test_unknown_name_is_refused(settings):
    # A misspelt time-out must fail loudly, not leave the production value in place.
    with pytest.raises(AttributeError):
        settings.query_answer_timout = 0.2
