"""Ctrl-C (SIGINT) during a long fit raises KeyboardInterrupt, and the
process goes on: the next fit runs."""
import os
import signal
import subprocess
import sys
import textwrap

CHILD = textwrap.dedent("""
    import numpy as np, sys, trellin
    rng = np.random.default_rng(1)
    # The classic settings on 30 x 3000 noise: hundreds of cycles.
    X = rng.normal(size=(30, 3000))
    y = X[:, 0] + rng.normal(size=30)
    print("started", flush=True)
    try:
        trellin.fit(X, y, preset="classic")
        print("finished")
    except KeyboardInterrupt:
        print("interrupted")
    print(type(trellin.fit(X[:, :5], y)).__name__)
""")


def test_ctrl_c_stops_a_long_fit_and_the_process_goes_on():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True,
                             env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert child.stdout.readline() == "started\n"
    # The fit holds the GIL released: the signal reaches Python's handler
    # and the library's interrupt poll.
    import time
    time.sleep(1)
    child.send_signal(signal.SIGINT)
    # A guard against a fit that does not stop, not a measure of its speed.
    out, _ = child.communicate(timeout=120)
    assert out.split() == ["interrupted", "Fit"]
    assert child.returncode == 0
