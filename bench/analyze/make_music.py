#!/usr/bin/python3
"""make_music.py OUT.wav --minutes M --rate HZ [--seed S]: a stereo 16-bit test song.

Chords of four harmonic voices over a bass line, kick on 1 and 3, snare on 2 and 4, eighth-note
hi-hats, at a tempo that drifts a little. The score depends on the seed only, so the same seed at
two rates gives the same music. Written in chunks of a few seconds: an hour needs little memory.
"""
import argparse

import numpy as np
import soundfile as sf

CHORDS = [(0, 4, 7), (0, 3, 7), (0, 4, 7, 10), (0, 3, 7, 10), (0, 4, 7, 11), (0, 3, 6)]


def score(minutes, seed):
    """Beat times and, per bar, a root and chord shape: plain lists, independent of the rate."""
    rng = np.random.default_rng(seed)
    bpm = rng.uniform(95, 135)
    beats, t = [], 0.5
    while t < minutes * 60.0:
        beats.append(t)
        bpm = float(np.clip(bpm + rng.normal(0, 0.2), 80, 150))
        t += 60.0 / bpm
    bars = [(int(rng.integers(0, 12)), CHORDS[int(rng.integers(0, len(CHORDS)))])
            for _ in range(len(beats) // 4 + 1)]
    return beats, bars


def render(out, minutes, rate, seed):
    beats, bars = score(minutes, seed)
    total = int(round(minutes * 60.0 * rate))
    chunk = 10 * rate
    tail = 2 * rate  # events that start in a chunk ring into the next one
    noise = np.random.default_rng(seed + 1).standard_normal(int(0.2 * rate)).astype(np.float64)
    kick_t = np.arange(int(0.25 * rate)) / rate
    kick = np.sin(2 * np.pi * (45 * kick_t + 60 * (1 - np.exp(-kick_t * 30)) / 30)) * np.exp(-kick_t * 12)
    snare = noise[: int(0.15 * rate)] * np.exp(-np.arange(int(0.15 * rate)) / rate * 25)
    hat = np.diff(noise[: int(0.04 * rate)], prepend=0.0) * np.exp(-np.arange(int(0.04 * rate)) / rate * 90)
    with sf.SoundFile(out, "w", samplerate=rate, channels=2, subtype="PCM_16") as f:
        carry = np.zeros((tail, 2))
        first = 0
        for start in range(0, total, chunk):
            n = min(chunk, total - start)
            # Index 0 is sample `start`; the tail takes what rings on past the chunk.
            buf = np.zeros((n + tail, 2))
            buf[:tail] += carry
            t1 = (start + n) / rate
            while first < len(beats) and beats[first] < t1:
                i, bt = first, beats[first]
                nxt = beats[i + 1] if i + 1 < len(beats) else bt + 0.5
                events = [(bt, kick if i % 2 == 0 else snare, 0.7 if i % 2 == 0 else 0.35, 0.5),
                          (bt, hat, 0.15, 0.3), ((bt + nxt) / 2, hat, 0.1, 0.7)]
                if i % 4 == 0:
                    root, shape = bars[i // 4]
                    dur = 4 * (nxt - bt)
                    events.append((bt, chord(root, shape, dur, rate), 0.12, 0.45))
                    events.append((bt, bass(root, dur, rate), 0.25, 0.5))
                for et, sig, gain, pan in events:
                    at = int(round(et * rate)) - start
                    m = min(len(sig), len(buf) - at)
                    seg = sig[:m] * gain
                    buf[at:at + m, 0] += seg * (1 - pan)
                    buf[at:at + m, 1] += seg * pan
                first += 1
            f.write(np.clip(buf[:n] * 0.8, -1, 1))
            carry = buf[n:n + tail].copy()


def chord(root, shape, dur, rate):
    t = np.arange(int(min(dur, 2.0) * rate)) / rate
    env = np.minimum(1, t * 50) * np.exp(-t * 1.2)
    sig = np.zeros_like(t)
    for iv in shape:
        f0 = 220.0 * 2 ** ((root + iv) / 12 - 0.5)
        for h in range(1, 6):
            sig += np.sin(2 * np.pi * f0 * h * t) / h ** 1.3
    return sig * env


def bass(root, dur, rate):
    t = np.arange(int(min(dur, 2.0) * rate)) / rate
    f0 = 55.0 * 2 ** (root / 12)
    return (np.sin(2 * np.pi * f0 * t) + 0.3 * np.sin(4 * np.pi * f0 * t)) * np.exp(-t * 2) * np.minimum(1, t * 80)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--minutes", type=float, required=True)
    p.add_argument("--rate", type=int, default=44100)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    render(a.out, a.minutes, a.rate, a.seed)


if __name__ == "__main__":
    main()
