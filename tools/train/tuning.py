"""The tuning shift of the network input, bit for bit as the library computes it.

The library moves the 180 input bins (three per semitone) by a whole number of bins towards the
equal-tempered grid of A4 = 440 Hz before the network runs, so the network only ever sees
inputs with a residual tuning error under half a bin. All arithmetic is float32 through the C
library's own log2f, fmodf and roundf, as in the C++ code.
"""

import ctypes
import ctypes.util

import numpy as np

_libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name, _args in (("log2f", 1), ("fmodf", 2), ("roundf", 1)):
    getattr(_libm, _name).restype = ctypes.c_float
    getattr(_libm, _name).argtypes = [ctypes.c_float] * _args

_f32 = np.float32
# A0 in Hz: the grid of semitones the tuning is measured against.
A0_HZ = _f32(27.5)
BINS_PER_SEMITONE = 3
# Candidate residual tunings in semitones: -0.5, -0.49, ..., 0.49.
GRID = [_f32(-0.5) + _f32(0.01) * _f32(i) for i in range(100)]
# Network input of a bin with no energy (log10 of the normalisation floor 1e-7).
FILL = -7.0


def semitone_residual(tuning_hz):
    """d' in [-0.5, 0.5): the tuning's distance from the semitone grid of A0, in semitones."""
    x = _f32(_libm.log2f(_f32(tuning_hz) / A0_HZ)) * _f32(12.0)
    d = _f32(_libm.fmodf(x, _f32(1.0)))
    return d if d < _f32(0.5) else _f32(d - _f32(1.0))


def tuning_shift(tuning_hz):
    """Bins the input moves down (positive) or up (negative): -2, -1, 0 or 1."""
    residual = semitone_residual(tuning_hz)
    best = 0
    for i, g in enumerate(GRID):
        # Nearest grid value, first index on ties.
        if abs(_f32(g - residual)) < abs(_f32(GRID[best] - residual)):
            best = i
    if GRID[best] > residual and best > 0:
        best -= 1
    return int(_libm.roundf(_f32(_f32(BINS_PER_SEMITONE) * GRID[best])))


def shift_bins(inputs, shift):
    """inputs (frames, bins) moved down by shift bins (up when negative); vacated bins FILL."""
    inputs = np.asarray(inputs, dtype=np.float32)
    out = np.full_like(inputs, FILL)
    bins = inputs.shape[-1]
    if shift >= 0:
        out[..., :bins - shift] = inputs[..., shift:]
    else:
        out[..., -shift:] = inputs[..., :bins + shift]
    return out


def apply_tuning(inputs, tuning_hz):
    """The network input for the standardised inputs of a recording and its tuning in Hz."""
    return shift_bins(inputs, tuning_shift(tuning_hz))
