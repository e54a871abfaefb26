import socket
import time

import pytest


@pytest.fixture
def listening():
    """Factory of loopback fronts that accept connections; returns their ports."""
    servers = []

    def make():
        srv = socket.create_server(("127.0.0.1", 0))
        servers.append(srv)
        return srv.getsockname()[1]

    yield make
    for srv in servers:
        srv.close()


@pytest.fixture
def closed_port():
    """A loopback port with nobody listening: a connect is refused at once. The port stays bound,
    without listening, for the test, so that no front started meanwhile takes it."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    yield s.getsockname()[1]
    s.close()


@pytest.fixture
def hanging_port():
    """A loopback front whose accept queue is full: a new connect gets no answer
    until its time-out, like a front that does not respond."""
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(0)
    port = srv.getsockname()[1]
    fillers = []
    for _ in range(4):
        c = socket.socket()
        c.setblocking(False)
        c.connect_ex(("127.0.0.1", port))
        fillers.append(c)
    time.sleep(0.02)  # let the handshakes that fit settle into the queue
    yield port
    for c in fillers:
        c.close()
    srv.close()
