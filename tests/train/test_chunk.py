import os
import struct
import tempfile
import unittest

import numpy as np

from tools.train.chunk import ChunkError, format_chunk, parse_chunk, read_chunk, write_chunk


class ChunkTest(unittest.TestCase):
    def test_round_trip_through_a_file(self):
        inputs = np.random.default_rng(1).uniform(-7, 0, (5, 180)).astype(np.float32)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "a.chunk")
            write_chunk(path, 442.5, inputs)
            self.assertEqual(os.path.getsize(path), 24 + 4 * 180 * 5)
            tuning, back = read_chunk(path)
        self.assertEqual(tuning, 442.5)
        np.testing.assert_array_equal(back, inputs)
        self.assertEqual(back.dtype, np.float32)

    def test_layout_is_big_endian(self):
        raw = format_chunk(440.0, [[1.0, -7.0]])
        self.assertEqual(raw[:4], b"\x00\x76\x72\x74")
        self.assertEqual(struct.unpack(">IIII", raw[4:20]), (20105, 2, 1, 0))
        self.assertEqual(raw[20:], struct.pack(">fff", 440.0, 1.0, -7.0))

    def test_rejects(self):
        good = format_chunk(440.0, np.zeros((3, 4)))
        cases = {
            "tag": b"\x01" + good[1:],
            "short": good[:-1],
            "long": good + b"\x00",
            "header only": good[:10],
            "checkpoint 1": good[:16] + struct.pack(">I", 1) + good[20:],
        }
        for name, raw in cases.items():
            with self.subTest(name), self.assertRaises(ChunkError):
                parse_chunk(raw)


if __name__ == "__main__":
    unittest.main()
