"""Renders MIDI with fluidsynth and writes the song's 16-bit mono WAV file."""
import os
import subprocess
import wave

import numpy as np
from scipy.fft import next_fast_len

SAMPLE_RATE = 44100
# fluidsynth renders in float, so its gain only sets the internal headroom; the file's peak
# level is set afterwards from the song's gain.
FLUIDSYNTH_GAIN = 0.5
# Enough voices that held arpeggios, strums and release tails are never stolen.
POLYPHONY = 512
# Delay from a note-on's MIDI time to its first sample in fluidsynth 2.3's file renderer:
# events wait for the next 64-sample block (0..64 samples) and a voice starts sounding about
# 67 samples into it; 102 samples on average, measured with `python3 -m tools.data.calibrate`
# on all four soundfonts (some presets add their own attack on top). Labels shift by it.
RENDER_LATENCY_SECONDS = 102 / SAMPLE_RATE
INT16_FULL_SCALE = 32767
# Frequency the tilt turns around (Hz); 4 octaves either side reach 62.5 Hz and 16 kHz.
TILT_PIVOT_HZ = 1000.0
# Zeros after the song before the tilt's FFT, so the filter's response does not wrap round
# onto the start (samples; 0.1 s).
TILT_PADDING = 4410


def fluidsynth_command(soundfont_path, midi_path, raw_path, reverb, chorus):
    return ["fluidsynth", "-ni", "-q", "-R", "1" if reverb else "0", "-C", "1" if chorus else "0",
            "-r", str(SAMPLE_RATE), "-g", str(FLUIDSYNTH_GAIN),
            "-o", f"synth.polyphony={POLYPHONY}", "-o", "synth.cpu-cores=1",
            "-O", "float", "-T", "raw", "-F", raw_path, soundfont_path, midi_path]


def render_mono(soundfont_path, midi_path, raw_path, reverb=True, chorus=False):
    """fluidsynth's stereo render of `midi_path`, down-mixed to mono float samples."""
    subprocess.run(fluidsynth_command(soundfont_path, midi_path, raw_path, reverb, chorus),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        stereo = np.fromfile(raw_path, dtype=np.float32).reshape(-1, 2)
    finally:
        os.remove(raw_path)
    return stereo.mean(axis=1, dtype=np.float64)


def fit_length(samples, length):
    """`samples` cut or zero-padded to `length`."""
    if len(samples) >= length:
        return samples[:length]
    return np.concatenate([samples, np.zeros(length - len(samples))])


def set_peak(samples, peak_dbfs):
    """`samples` scaled so the largest magnitude is `peak_dbfs` dB relative to full scale."""
    peak = np.max(np.abs(samples)) if len(samples) else 0.0
    if peak == 0:
        return samples
    return samples * (10 ** (peak_dbfs / 20) / peak)


def tilt(samples, tilt_db):
    """`samples` with a spectral tilt: `tilt_db` more at 16 kHz, as much less at 62.5 Hz,
    linear in octaves between and flat beyond."""
    if tilt_db == 0 or len(samples) < 2:
        return samples
    size = next_fast_len(len(samples) + TILT_PADDING)
    freqs = np.fft.rfftfreq(size, 1.0 / SAMPLE_RATE)
    octaves = np.clip(np.log2(np.maximum(freqs, 1.0) / TILT_PIVOT_HZ), -4.0, 4.0)
    gain = 10 ** (tilt_db / 20 * octaves / 4.0)
    return np.fft.irfft(np.fft.rfft(samples, size) * gain, size)[:len(samples)]


def add_pink_noise(samples, snr_db, seed):
    """`samples` plus pink noise (-3 dB per octave) whose RMS lies `snr_db` below their
    peak; `seed` makes the noise reproducible."""
    size = next_fast_len(len(samples))
    spectrum = np.fft.rfft(np.random.default_rng(seed).standard_normal(size))
    spectrum /= np.sqrt(np.maximum(np.fft.rfftfreq(size, 1.0 / SAMPLE_RATE), 20.0))
    spectrum[0] = 0  # no DC offset
    noise = np.fft.irfft(spectrum, size)[:len(samples)]
    peak = np.max(np.abs(samples))
    rms = np.sqrt(np.mean(noise ** 2))
    if peak == 0 or rms == 0:
        return samples
    return samples + noise * (peak * 10 ** (-snr_db / 20) / rms)


def to_int16(samples):
    return np.clip(np.round(samples * INT16_FULL_SCALE), -INT16_FULL_SCALE,
                   INT16_FULL_SCALE).astype("<i2")


def write_wav(path, samples):
    """16-bit mono PCM at SAMPLE_RATE; `samples` are floats in [-1, 1]."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SAMPLE_RATE)
        w.writeframes(to_int16(samples).tobytes())


def fluidsynth_version():
    out = subprocess.run(["fluidsynth", "--version"], capture_output=True, text=True).stdout
    first = out.splitlines()[0] if out else ""
    return first.replace("FluidSynth runtime version", "").strip()
