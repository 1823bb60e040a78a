"""Audio augmentation of rendered beat songs: what recordings do to music that a soundfont
render does not. A plan is drawn per song from its own random stream (so the composition's
stream is untouched) and applied to the mono render; only the time-stretch moves label times,
by exactly its factor.

Stages in order: time-stretch (resampling, so pitch moves with it), band-limiting, room
reverb, compression, added noise. The file's peak level is set afterwards from the song's gain.
"""
import math
import random
from fractions import Fraction

import numpy as np
from scipy import signal

from .render import SAMPLE_RATE

# Share of songs that get each stage.
STRETCH_SHARE = 0.5
LOWPASS_SHARE = 0.2
HIGHPASS_SHARE = 0.2
ROOM_SHARE = 0.4
COMPRESSOR_SHARE = 0.4
NOISE_SHARE = 0.35
# Largest stretch either way; factors are whole hundredths (an exact rational resampling).
MAX_STRETCH = 0.08
STRETCH_DENOMINATOR = 100
LOWPASS_HZ = (3000.0, 11000.0)
HIGHPASS_HZ = (60.0, 300.0)
FILTER_ORDER = 4
# Room: reverberation time, direct-to-reverberant ratio, delay of the diffuse tail, and the
# tail's brightness (a one-pole low-pass over the noise).
ROOM_RT60_S = (0.2, 1.5)
ROOM_DRR_DB = (-3.0, 12.0)
ROOM_PREDELAY_MS = (3.0, 30.0)
ROOM_DAMPING_HZ = (2000.0, 8000.0)
# Compressor: threshold below the song's peak, ratio, attack and release; the level is the
# peak of blocks of COMPRESSOR_BLOCK samples.
COMPRESSOR_THRESHOLD_DB = (-30.0, -8.0)
COMPRESSOR_RATIO = (2.0, 10.0)
COMPRESSOR_ATTACK_MS = (1.0, 15.0)
COMPRESSOR_RELEASE_MS = (40.0, 300.0)
COMPRESSOR_BLOCK = 32
# Noise: colour and level below the song's RMS (dB).
NOISE_COLOURS = ("white", "pink", "brown")
NOISE_SNR_DB = (12.0, 45.0)


def plan(seed):
    """The augmentation of song `seed`: a dict of the stages it gets (missing: not applied)."""
    rng = random.Random(f"augment-{seed}")
    p = {}
    if rng.random() < STRETCH_SHARE:
        steps = rng.randint(-int(MAX_STRETCH * STRETCH_DENOMINATOR),
                            int(MAX_STRETCH * STRETCH_DENOMINATOR))
        if steps:
            p["stretch"] = (STRETCH_DENOMINATOR + steps) / STRETCH_DENOMINATOR
    if rng.random() < LOWPASS_SHARE:
        p["lowpass_hz"] = math.exp(rng.uniform(*map(math.log, LOWPASS_HZ)))
    if rng.random() < HIGHPASS_SHARE:
        p["highpass_hz"] = math.exp(rng.uniform(*map(math.log, HIGHPASS_HZ)))
    if rng.random() < ROOM_SHARE:
        p["room"] = {"rt60_s": rng.uniform(*ROOM_RT60_S), "drr_db": rng.uniform(*ROOM_DRR_DB),
                     "predelay_ms": rng.uniform(*ROOM_PREDELAY_MS),
                     "damping_hz": rng.uniform(*ROOM_DAMPING_HZ)}
    if rng.random() < COMPRESSOR_SHARE:
        p["compressor"] = {"threshold_db": rng.uniform(*COMPRESSOR_THRESHOLD_DB),
                           "ratio": rng.uniform(*COMPRESSOR_RATIO),
                           "attack_ms": rng.uniform(*COMPRESSOR_ATTACK_MS),
                           "release_ms": rng.uniform(*COMPRESSOR_RELEASE_MS)}
    if rng.random() < NOISE_SHARE:
        p["noise"] = {"colour": rng.choice(NOISE_COLOURS), "snr_db": rng.uniform(*NOISE_SNR_DB)}
    return p


def stretch_factor(p):
    """Factor by which the plan lengthens the audio and every label time (1: unchanged)."""
    return p.get("stretch", 1.0)


def time_stretch(samples, factor):
    """`samples` played `factor` times as long (and lower in pitch by the same ratio)."""
    ratio = Fraction(factor).limit_denominator(STRETCH_DENOMINATOR)
    if ratio == 1:
        return samples
    return signal.resample_poly(samples, ratio.numerator, ratio.denominator)


def band_limit(samples, lowpass_hz=None, highpass_hz=None):
    """Zero-phase Butterworth filters, so onsets keep their place."""
    for kind, hz in (("lowpass", lowpass_hz), ("highpass", highpass_hz)):
        if hz is not None and len(samples) > 3 * 2 * FILTER_ORDER:
            sos = signal.butter(FILTER_ORDER, hz, kind, fs=SAMPLE_RATE, output="sos")
            samples = signal.sosfiltfilt(sos, samples)
    return samples


def room_response(rt60_s, drr_db, predelay_ms, damping_hz, seed):
    """Impulse response: the direct sound (1 at time 0) and an exponentially decaying,
    low-passed noise tail after a pre-delay, scaled to the direct-to-reverberant ratio."""
    rng = np.random.default_rng(seed)
    start = int(round(predelay_ms * 1e-3 * SAMPLE_RATE))
    length = int(round(rt60_s * SAMPLE_RATE))
    t = np.arange(length) / SAMPLE_RATE
    tail = rng.standard_normal(length) * np.exp(-6.9078 * t / rt60_s)  # -60 dB at rt60
    pole = math.exp(-2 * math.pi * damping_hz / SAMPLE_RATE)
    tail = signal.lfilter([1 - pole], [1, -pole], tail)
    tail *= 10 ** (-drr_db / 20) / max(np.sqrt(np.sum(tail ** 2)), 1e-12)
    response = np.zeros(start + length)
    response[0] = 1.0
    response[start:] += tail
    return response


def reverberate(samples, response):
    """`samples` through `response`, cut to their own length."""
    return signal.fftconvolve(samples, response)[:len(samples)]


def compress(samples, threshold_db, ratio, attack_ms, release_ms):
    """Feed-forward peak compressor, threshold relative to the signal's own peak; the gain is
    smoothed per block (attack when it falls, release when it recovers) and interpolated."""
    peak = np.max(np.abs(samples)) if len(samples) else 0.0
    if peak == 0:
        return samples
    blocks = -(-len(samples) // COMPRESSOR_BLOCK)
    padded = np.zeros(blocks * COMPRESSOR_BLOCK)
    padded[:len(samples)] = np.abs(samples)
    level_db = 20 * np.log10(np.maximum(padded.reshape(blocks, -1).max(axis=1), 1e-9) / peak)
    target_db = -np.maximum(level_db - threshold_db, 0.0) * (1 - 1 / ratio)
    block_s = COMPRESSOR_BLOCK / SAMPLE_RATE
    attack = math.exp(-block_s / (attack_ms * 1e-3))
    release = math.exp(-block_s / (release_ms * 1e-3))
    gain_db = np.empty(blocks)
    g = 0.0
    for i, target in enumerate(target_db):
        coeff = attack if target < g else release
        g = coeff * g + (1 - coeff) * target
        gain_db[i] = g
    centres = (np.arange(blocks) + 0.5) * COMPRESSOR_BLOCK
    gain = 10 ** (np.interp(np.arange(len(samples)), centres, gain_db) / 20)
    return samples * gain


def coloured_noise(length, colour, seed):
    """Unit-RMS noise with a flat (white), -3 dB (pink) or -6 dB (brown) per octave spectrum."""
    rng = np.random.default_rng(seed)
    white = rng.standard_normal(length)
    if colour != "white" and length > 1:
        spectrum = np.fft.rfft(white)
        freqs = np.maximum(np.fft.rfftfreq(length, 1.0 / SAMPLE_RATE), 20.0)
        spectrum /= freqs ** (0.5 if colour == "pink" else 1.0)
        spectrum[0] = 0
        white = np.fft.irfft(spectrum, length)
    rms = np.sqrt(np.mean(white ** 2)) if length else 0.0
    return white / rms if rms > 0 else white


def add_noise(samples, colour, snr_db, seed):
    """`samples` plus noise whose RMS lies `snr_db` below theirs."""
    rms = np.sqrt(np.mean(samples ** 2)) if len(samples) else 0.0
    if rms == 0:
        return samples
    return samples + coloured_noise(len(samples), colour, seed) * rms * 10 ** (-snr_db / 20)


def apply(samples, p, seed):
    """The planned stages applied to mono float `samples`."""
    samples = time_stretch(samples, stretch_factor(p))
    samples = band_limit(samples, p.get("lowpass_hz"), p.get("highpass_hz"))
    if "room" in p:
        samples = reverberate(samples, room_response(**p["room"], seed=seed))
    if "compressor" in p:
        samples = compress(samples, **p["compressor"])
    if "noise" in p:
        samples = add_noise(samples, p["noise"]["colour"], p["noise"]["snr_db"], seed + 1)
    return samples
