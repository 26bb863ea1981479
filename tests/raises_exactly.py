"""Checks that a call raises exactly one exception type with one message."""
import pytest


def raises_exactly(exc, message, call, *args):
    with pytest.raises(exc) as info:
        call(*args)
    assert type(info.value) is exc
    assert str(info.value) == message
