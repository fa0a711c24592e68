"""What the benchmarks that drive the real program through its window share: the end-to-end road's driver,
started afresh with its recording loaded."""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from road import Road  # noqa: E402


def road_with_sound(binary, out):
    """The program started with OUT, made afresh, for its data and log, and the road's recording opened. The
    caller closes the road; a start that fails closes it here."""
    binary, out = os.path.abspath(binary), os.path.abspath(out)
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    road = Road(binary, out)
    try:
        road.step_start()
        road.step_open_sound()
    except BaseException:
        road.close()
        raise
    return road
