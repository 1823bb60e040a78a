"""Measures what the labels rely on in fluidsynth: the delay from a note-on to its first
sample, and the pitch of a bent note. Needs fluidsynth and the soundfonts.

    /usr/bin/python3 -m tools.data.calibrate
"""
import os
import tempfile

import numpy as np

from .midi import DRUM_CHANNEL, MidiFile, Note, bend_value_for_cents, cents_for_bend_value, \
    seconds_per_tick, tempo_us_for_bpm
from .render import RENDER_LATENCY_SECONDS, SAMPLE_RATE, render_mono
from .soundfonts import SOUNDFONT_PATHS

PPQ = 960
BPM = 120.0
# Onset times (s) spread over the 64-sample block so the block wait is averaged.
ONSET_TIMES = (0.5, 0.7513, 1.0, 1.2345, 1.5021, 2.0017, 2.2509, 2.7771)
# (channel, program, pitch): piano, drawbar organ, nylon guitar, side stick.
PROBES = ((0, 0, 60), (0, 16, 60), (0, 24, 52), (DRUM_CHANNEL, 0, 37))
# Anything above this magnitude counts as sound (float render, silence is exactly 0).
SILENCE = 1e-7
TUNING_PROBE_CENTS = (-45, -20, 0, 30, 45)
# Organ A4: a steady, nearly harmonic tone to read a frequency from.
TUNING_PROGRAM, TUNING_PITCH, TUNING_SECONDS = 16, 69, 2.0


def _render(soundfont, midi, workdir):
    midi_path = os.path.join(workdir, "probe.mid")
    with open(midi_path, "wb") as f:
        f.write(midi)
    return render_mono(soundfont, midi_path, os.path.join(workdir, "probe.raw"), reverb=False)


def onset_delay_samples(soundfont, channel, program, pitch, onset, workdir):
    """Samples from a note-on at `onset` seconds to the render's first non-zero sample."""
    tempo = tempo_us_for_bpm(BPM)
    spt = seconds_per_tick(PPQ, tempo)
    m = MidiFile(PPQ, tempo, 4)
    if channel != DRUM_CHANNEL:
        m.program(0, channel, program, bank=0)
    tick = int(round(onset / spt))
    m.note(Note(tick, tick + int(0.3 / spt), pitch, 110, channel))
    x = _render(soundfont, m.to_bytes(tick + int(1.0 / spt)), workdir)
    return int(np.argmax(np.abs(x) > SILENCE)) - tick * spt * SAMPLE_RATE


def bent_frequency(soundfont, cents, workdir):
    """Frequency (Hz) of an organ A4 rendered with a pitch bend of `cents`."""
    tempo = tempo_us_for_bpm(BPM)
    spt = seconds_per_tick(PPQ, tempo)
    m = MidiFile(PPQ, tempo, 4)
    m.program(0, 0, TUNING_PROGRAM, bank=0)
    m.bend_range(0, 0, 1)
    m.pitch_bend(0, 0, bend_value_for_cents(cents, 1))
    m.note(Note(int(0.1 / spt), int((0.1 + TUNING_SECONDS) / spt), TUNING_PITCH, 100, 0))
    x = _render(soundfont, m.to_bytes(int((TUNING_SECONDS + 0.5) / spt)), workdir)
    steady = x[int(0.6 * SAMPLE_RATE):int((TUNING_SECONDS - 0.1) * SAMPLE_RATE)]
    n = 1 << 20
    spectrum = np.abs(np.fft.rfft(steady * np.hanning(len(steady)), n))
    lo, hi = int(400 * n / SAMPLE_RATE), int(480 * n / SAMPLE_RATE)
    k = lo + int(np.argmax(spectrum[lo:hi]))
    a, b, c = np.log(spectrum[k - 1:k + 2])
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * SAMPLE_RATE / n


def main():
    engine = []
    with tempfile.TemporaryDirectory() as workdir:
        for name, path in SOUNDFONT_PATHS.items():
            table = np.array([[onset_delay_samples(path, ch, prog, pitch, t, workdir)
                               for t in ONSET_TIMES] for ch, prog, pitch in PROBES])
            # The quickest probe shows the renderer; slower ones add their sample's attack.
            engine += list(table.min(axis=0))
            print(f"{name:18s} mean onset delay per probe (samples): "
                  + " ".join(f"{d:.1f}" for d in table.mean(axis=1)))
        print(f"renderer delay: mean {np.mean(engine):.1f} samples "
              f"({1000 * np.mean(engine) / SAMPLE_RATE:.3f} ms), range {min(engine):.0f}.."
              f"{max(engine):.0f}; RENDER_LATENCY_SECONDS = "
              f"{RENDER_LATENCY_SECONDS * SAMPLE_RATE:.1f} samples")
        for name, path in SOUNDFONT_PATHS.items():
            errors = []
            for cents in TUNING_PROBE_CENTS:
                applied = cents_for_bend_value(bend_value_for_cents(cents, 1), 1)
                f = bent_frequency(path, cents, workdir)
                errors.append(1200 * np.log2(f / 440.0) - applied)
            print(f"{name:18s} bent organ A4 minus requested detuning (cents) for "
                  f"{TUNING_PROBE_CENTS}: " + " ".join(f"{e:+.2f}" for e in errors))


if __name__ == "__main__":
    main()
