"""Ctrl-C (SIGINT) during a long fit raises KeyboardInterrupt, and the
process goes on: the next fit runs."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

CHILD = textwrap.dedent("""
    import numpy as np, signal, sys, trellin
    # Ctrl-C as an interactive session has it, whatever this process was
    # started with (a background job of a script starts with SIGINT ignored).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    n, p, preset = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = np.random.default_rng(1)
    X = rng.normal(size=(n, p))
    y = X[:, 0] + rng.normal(size=n)
    print("started", flush=True)
    try:
        trellin.fit(X, y, preset=preset, threads=2)
        print("finished")
    except KeyboardInterrupt:
        print("interrupted")
    print(type(trellin.fit(X[:, :5], y)).__name__)
""")


# Fits of many seconds: the classic settings on 30 x 3000 noise (hundreds
# of cycles of one search), the bayes preset on 40 x 20000 (four starts).
@pytest.mark.parametrize("n, p, preset", [(30, 3000, "classic"), (40, 20000, "bayes")])
def test_ctrl_c_stops_a_long_fit_and_the_process_goes_on(n, p, preset):
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(n), str(p), preset],
                             stdout=subprocess.PIPE, text=True,
                             env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert child.stdout.readline() == "started\n"
    # The search runs with the GIL released: the signal reaches Python's
    # handler and the library's interrupt poll.
    time.sleep(1)
    child.send_signal(signal.SIGINT)
    # A guard against a fit that does not stop, not a measure of its speed.
    out, _ = child.communicate(timeout=120)
    assert out.split() == ["interrupted", "Fit"]
    assert child.returncode == 0
