"""The suites' runs in several processes (pytest-xdist, a test file to a process): a test whose
process dies fails once, with its name, and is not run again."""

import pytest


@pytest.hookimpl(optionalhook=True)
def pytest_xdist_make_scheduler(config, log):
    """A worker that dies (a test past its bound under pytest-timeout, a crash, the kernel's
    out-of-memory killer) fails the test it was running, and the rest of that file runs on the
    worker that replaces it. xdist's own file scheduling would run the dead worker's test again
    first, so that a test that hangs would cost its bound once per replaced worker."""
    if config.getvalue("dist") != "loadfile":
        return None
    from xdist.scheduler import LoadFileScheduling

    class FailedOnce(LoadFileScheduling):
        def remove_node(self, node):
            workload = self.assigned_work.get(node, {})
            died_in = next((nodeid for unit in workload.values()
                            for nodeid, done in unit.items() if not done), None)
            for unit in workload.values():
                if died_in in unit:
                    unit[died_in] = True  # reported failed by xdist: not to be run again
            pending = super().remove_node(node)
            return died_in if died_in is not None else pending

    return FailedOnce(config, log)
