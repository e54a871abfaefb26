"""The paper front's listening socket when the process runs out of file descriptors."""

import subprocess
import sys

SCRIPT = r'''
import os, resource, socket, time
from velmora import paper
ex = paper.Exchange("20261212")
front = ex.open_trader_front()
host, port = front.address[len("tcp://"):].rsplit(":", 1)
client = socket.socket()
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (256, hard))
held = []
try:
    while True:
        held.append(os.open(os.devnull, os.O_RDONLY))
except OSError:
    pass
client.connect((host, int(port)))  # completes in the kernel; the front cannot accept it
time.sleep(0.05)
start = time.process_time()
time.sleep(0.5)
used = time.process_time() - start
for fd in held:
    os.close(fd)
client.close()
ex.close()
print(used)
'''


def test_a_front_that_cannot_accept_does_not_spin():
    run = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stderr
    assert float(run.stdout.strip().splitlines()[-1]) < 0.25
