"""What a plain `pip install .` installs: the build's default configuration carries no test-only
module, and the option that `make install` turns on adds exactly that module.

Only CMake's configure step runs (a second or two): its file API lists every target with its
sources and install destination, which is what the build would compile and the wheel would hold.
"""

import json
import os
import shutil
import subprocess
import sys

import pytest

import velmora.libs.korvane as korvane
import velmora.linkwell as linkwell
from velmora.libs import _coretest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEST_SOURCES = "cpp/bindings/coretest/"


def tool(name):
    """A build tool from the interpreter's own environment (where `make` installs them)."""
    found = shutil.which(name, path=os.path.dirname(sys.executable)) or shutil.which(name)
    assert found, f"{name} is needed to configure the build"
    return found


def configure(folder, *defines):
    """Configures the project in folder and returns {target: (artifacts, installed, sources)}."""
    query = os.path.join(folder, ".cmake", "api", "v1", "query")
    os.makedirs(query)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    done = subprocess.run(
        [tool("cmake"), "-S", ROOT, "-B", folder, "-G", "Ninja",
         f"-DCMAKE_MAKE_PROGRAM={tool('ninja')}", f"-DPython_EXECUTABLE={sys.executable}",
         *defines], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    reply = os.path.join(folder, ".cmake", "api", "v1", "reply")

    def read(name):
        with open(os.path.join(reply, name), encoding="utf-8") as f:
            return json.load(f)

    index = read(max(n for n in os.listdir(reply) if n.startswith("index-")))
    model = read(index["reply"]["codemodel-v2"]["jsonFile"])
    targets = {}
    for entry in model["configurations"][0]["targets"]:
        t = read(entry["jsonFile"])
        artifacts = frozenset(os.path.basename(a["path"]) for a in t.get("artifacts", []))
        installed = frozenset(f"{d['path']}/{a}" for d in t.get("install", {}).get(
            "destinations", []) for a in artifacts)
        sources = frozenset(s["path"] for s in t.get("sources", []))
        targets[t["name"]] = (artifacts, installed, sources)
    return targets


@pytest.fixture(scope="module")
def builds(tmp_path_factory):
    return {option: configure(str(tmp_path_factory.mktemp(option)), *defines)
            for option, defines in [("default", ()), ("tests", ("-DVELMORA_TEST_MODULES=ON",))]}


def installed(targets):
    return {path for _artifacts, paths, _sources in targets.values() for path in paths}


def test_the_default_build_neither_compiles_nor_installs_the_test_module(builds):
    default = builds["default"]
    assert any(p.startswith("velmora/libs/korvane.") for p in installed(default))
    assert not [p for p in installed(default) if "_coretest" in p]
    assert not [(name, s) for name, (_a, _i, sources) in default.items() for s in sources
                if s.startswith(TEST_SOURCES)]


def test_the_test_option_adds_the_test_module_and_nothing_else(builds):
    added = installed(builds["tests"]) - installed(builds["default"])
    assert installed(builds["default"]) <= installed(builds["tests"])
    assert [p.split(".")[0] for p in added] == ["velmora/libs/_coretest"]
    assert any(s.startswith(TEST_SOURCES) for _a, _i, sources in builds["tests"].values()
               for s in sources)


def test_the_shipped_modules_carry_no_test_hook():
    hooks = {name for sub in (_coretest.books, _coretest.linkwell) for name in dir(sub)
             if not name.startswith("__")}
    assert hooks
    for module in (korvane, linkwell):
        assert not {n for n in dir(module) if n.lstrip("_") in hooks}, module.__name__
    assert not hasattr(korvane, "_books")
