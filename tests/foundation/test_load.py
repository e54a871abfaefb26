"""The module load, each case in a fresh interpreter: the load runs once per process."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

BANNER = (
    "*" * 50 + "\n"
    "免责声明：\n"
    "    本程序不构成投资咨询建议，所有示例仅供学习。\n"
    "    本程序不保证运行的稳定性和正确性，使用本程序则表示您同意对产生的一切结果自负，否则禁止使用本程序。\n"
    "    不得使用本程序从事违反法律法规的活动，由此产生的一切结果自负。\n" + "*" * 50 + "\n\n"
)


def run(code, tmp_path=None):
    """Runs code in a fresh interpreter; returns (returncode, stdout, stderr)."""
    env = dict(os.environ, PYTHONIOENCODING="utf-8")
    proc = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        encoding="utf-8",
        env=env,
        cwd=tmp_path,
        timeout=60,
    )
    return proc.returncode, proc.stdout, proc.stderr


def test_banner_printed_once_before_anything_else():
    rc, out, err = run(
        """
        import velmora.libs.korvane
        import velmora.libs.korvane as again
        print("after")
        """
    )
    assert rc == 0, err
    assert out == BANNER + "after\n"


def test_module_names_bound_in_load_order():
    rc, out, err = run(
        """
        import json
        from velmora.libs import korvane
        names = [n for n in vars(korvane) if not n.startswith("__")]
        print(json.dumps(names))
        """
    )
    assert rc == 0, err
    names = json.loads(out[len(BANNER):])
    expected = [
        "current_path", "libs_dir", "velmora_dir", "parent_dir", "linkwell",
        "Quote", "Account", "Position", "Order", "Trade", "InstrumentProperty", "BackTest",
        "tdapi", "mdapi", "disconnectedreason", "HedgeFlag", "error", "envs",
        "_measure_latency", "select_fastest_front", "BrokerID_Account", "logs_txt",
        "AsyncTaskRunner",
    ]
    # The session classes follow.
    assert names[: len(expected)] == expected


def test_outside_components_are_the_packages_own():
    rc, out, err = run(
        """
        from velmora.libs import korvane
        import velmora.linkwell, velmora.formwell, velmora.backtest
        assert korvane.linkwell is velmora.linkwell
        for name in ("Quote", "Account", "Position", "Order", "Trade", "InstrumentProperty"):
            assert getattr(korvane, name) is getattr(velmora.formwell, name), name
        assert korvane.BackTest is velmora.backtest.BackTest
        """
    )
    assert rc == 0, err


@pytest.mark.parametrize("missing", ["polars", "velmora.linkwell", "velmora.formwell"])
def test_missing_component_fails_the_load_before_the_banner(missing):
    rc, out, err = run(
        f"""
        import sys
        sys.modules[{missing!r}] = None
        import velmora.libs.korvane
        """
    )
    assert rc != 0
    assert out == ""
    assert missing in err


def test_paths_name_the_module_and_its_folders():
    rc, out, err = run(
        """
        import json, os
        from velmora.libs import korvane
        print(json.dumps([korvane.current_path, korvane.libs_dir, korvane.velmora_dir,
                          korvane.parent_dir, os.path.abspath(korvane.__file__)]))
        """
    )
    assert rc == 0, err
    current, libs, pkg, parent, file = json.loads(out[len(BANNER):])
    assert current == file
    assert libs == os.path.dirname(current) and libs.endswith(os.path.join("velmora", "libs"))
    assert pkg == os.path.dirname(libs)
    assert parent == os.path.dirname(pkg)


def test_folder_of_the_package_is_put_first_on_the_path_when_missing():
    rc, out, err = run(
        """
        import json, os, sys
        import polars, velmora.libs
        parent = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(velmora.libs.__file__))))
        sys.path[:] = [p for p in sys.path if os.path.abspath(p or ".") != parent]
        before = list(sys.path)
        import velmora.libs.korvane
        print(json.dumps([parent, before, sys.path]))
        """
    )
    assert rc == 0, err
    parent, before, after = json.loads(out[len(BANNER):])
    assert after == [parent] + before


@pytest.mark.parametrize("where", [0, 1, -1])
def test_path_unchanged_when_the_folder_is_already_there(where):
    rc, out, err = run(
        f"""
        import json, os, sys
        import velmora.libs
        parent = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(velmora.libs.__file__))))
        sys.path[:] = [p for p in sys.path if p != parent]
        sys.path.insert({where} if {where} >= 0 else len(sys.path), parent)
        assert parent in sys.path
        before = list(sys.path)
        import velmora.libs.korvane
        print(json.dumps(sys.path == before))
        """
    )
    assert rc == 0, err
    assert out[len(BANNER):] == "true\n"


# A stand-in for the public CTP package, injected before the load: its tdapi
# and mdapi carry the contents of our own bindings, so the session classes
# still find their SPI bases.
PROVIDER_PROBE = """
    import json, sys, types
    import velmora.libs.thosttraderapi as own_td, velmora.libs.thostmduserapi as own_md
    if {public!r}:
        public = types.ModuleType("openctp_ctp")
        for name, own in (("tdapi", own_td), ("mdapi", own_md)):
            sub = types.ModuleType("openctp_ctp." + name)
            sub.__dict__.update({{k: v for k, v in vars(own).items() if not k.startswith("__")}})
            setattr(public, name, sub)
        sys.modules["openctp_ctp"] = public
    for blocked in {blocked!r}:
        sys.modules[blocked] = None  # the package's own binding fails to load
    from velmora.libs import korvane
    print(json.dumps([korvane.tdapi.__name__, korvane.mdapi.__name__]))
"""


@pytest.mark.parametrize(
    "blocked, expected",
    [
        ([], ["velmora.libs.thosttraderapi", "velmora.libs.thostmduserapi"]),
        (["velmora.libs.thostmduserapi"], ["openctp_ctp.tdapi", "openctp_ctp.mdapi"]),
        (["velmora.libs.thosttraderapi"], ["openctp_ctp.tdapi", "openctp_ctp.mdapi"]),
    ],
    ids=["own", "own-md-missing", "own-td-missing"],
)
def test_ctp_provider_choice(blocked, expected):
    rc, out, err = run(PROVIDER_PROBE.format(public=True, blocked=blocked))
    assert rc == 0, err
    assert out == BANNER + json.dumps(expected) + "\n"  # the switch prints nothing


def test_load_fails_without_any_provider_and_prints_no_banner():
    rc, out, err = run(PROVIDER_PROBE.format(public=False, blocked=["velmora.libs.thostmduserapi"]))
    assert rc != 0
    assert out == ""
    assert "No module named 'openctp_ctp'" in err
