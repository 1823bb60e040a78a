#!/usr/bin/python3
"""Writes the beat tracker's filter-bank table: for each of the three spectra (FFT lengths 1024,
2048 and 4096 at 44 100 Hz) a bank of triangular bands on a logarithmic frequency scale with 3, 6
and 12 bands per octave between 30 Hz and 17 kHz, each band normalised to sum 1.

    /usr/bin/python3 tools/tables/beat_filter_banks.py resources/tables/beat_filter_banks.json

The JSON maps the resolution ("0", "1", "2") to its bands ("0" ...), and each band maps a bin
index to its weight; only non-zero weights appear. Weights are computed in double precision and
rounded once to float32; the text carries 9 significant digits, which restores that float exactly.
"""

import json
import math
import struct
import sys

SAMPLE_RATE = 44100.0
REFERENCE_HZ = 440.0
LOWEST_HZ = 30.0
HIGHEST_HZ = 17000.0
# (FFT length, bands per octave) of the three resolutions.
RESOLUTIONS = [(1024, 3), (2048, 6), (4096, 12)]


def to_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def centre_frequencies(bands_per_octave):
    first = math.floor(bands_per_octave * math.log2(LOWEST_HZ / REFERENCE_HZ))
    last = math.ceil(bands_per_octave * math.log2(HIGHEST_HZ / REFERENCE_HZ))
    freqs = [REFERENCE_HZ * 2.0 ** (i / bands_per_octave) for i in range(first, last)]
    return [f for f in freqs if LOWEST_HZ <= f <= HIGHEST_HZ]


def nearest_bins(freqs, fft_length):
    """Each frequency's nearest bin (a tie keeps the upper one), duplicates removed."""
    num_bins = fft_length // 2
    bin_freqs = [k * SAMPLE_RATE / fft_length for k in range(num_bins)]
    bins = []
    for f in freqs:
        k = next((i for i, b in enumerate(bin_freqs) if b >= f), num_bins - 1)
        k = min(max(k, 1), num_bins - 1)
        if f - bin_freqs[k - 1] < bin_freqs[k] - f:
            k -= 1
        if not bins or bins[-1] != k:
            bins.append(k)
    return bins


def triangular_bands(bins):
    """One band per three consecutive indices (start, centre, stop): {bin: weight}."""
    indices = [bins[0] - 1] + bins
    bands = []
    for start, centre, stop in zip(indices, indices[1:], indices[2:]):
        if stop - start < 2:
            bands.append({start: 1.0})
            continue
        weights = {}
        for k in range(start, centre):
            weights[k] = (k - start) / (centre - start)
        for k in range(centre, stop):
            weights[k] = 1.0 - (k - centre) / (stop - centre)
        total = sum(weights.values())
        bands.append({k: w / total for k, w in weights.items() if w != 0.0})
    return bands


def build_table():
    table = {}
    for r, (fft_length, bands_per_octave) in enumerate(RESOLUTIONS):
        bands = triangular_bands(nearest_bins(centre_frequencies(bands_per_octave), fft_length))
        table[str(r)] = {str(b): {str(k): to_float32(w) for k, w in sorted(band.items())}
                         for b, band in enumerate(bands)}
    return table


def format_table(table):
    """Compact JSON with every weight written with 9 significant digits."""
    def band(weights):
        return "{" + ",".join('"%s":%.9g' % (k, w) for k, w in weights.items()) + "}"

    def bank(bands):
        return "{" + ",".join('"%s":%s' % (b, band(w)) for b, w in bands.items()) + "}"

    return "{" + ",\n".join('"%s":%s' % (r, bank(bands)) for r, bands in table.items()) + "}\n"


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: beat_filter_banks.py OUT.json")
    text = format_table(build_table())
    json.loads(text)  # the output must stay plain JSON
    with open(argv[1], "w") as f:
        f.write(text)
    for r, bands in json.loads(text).items():
        print("resolution %s: %d bands, %d weights" % (r, len(bands), sum(len(b) for b in bands.values())))


if __name__ == "__main__":
    main(sys.argv)
