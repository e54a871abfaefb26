"""The package asks for a range of polars, not one version: installing it beside a strategy's own
polars neither replaces nor conflicts with it."""

import importlib.metadata
import re

import polars


def test_polars_is_required_as_a_range_the_installed_version_is_in():
    [req] = [r for r in importlib.metadata.requires("velmora") if r.startswith("polars")]
    bounds = dict((op, tuple(int(p) for p in v.split("."))) for op, v in
                  re.findall(r"(>=|<)\s*([\d.]+)", req))
    assert "==" not in req and set(bounds) == {">=", "<"}, req
    installed = tuple(int(p) for p in polars.__version__.split(".")[:2])
    assert bounds[">="] <= installed < bounds["<"]
