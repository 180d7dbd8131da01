"""What the tests of the real program share: a failed check, and polling for a condition."""

import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(what, timeout, interval=0.05):
    """The first true value `what()` gives within `timeout` seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)
