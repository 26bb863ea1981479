"""An object that offers a buffer and nothing else: only the one-copy buffer path can read it."""


class BufferOnly:
    def __init__(self, array):
        self.array = array

    def __buffer__(self, flags):
        return memoryview(self.array)
