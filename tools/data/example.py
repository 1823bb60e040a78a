"""Renders the short example song the README and tests use: piano, strings, bass and drums playing
C:maj A:min F:maj G:7 C:maj, two bars each at 100 BPM, after a short silence; and its shorter
120 BPM variant (one bar each) that the beat tracker's test reads.

    /usr/bin/python3 -m tools.data.example --out resources/examples
    /usr/bin/python3 -m tools.data.example --out resources/examples --bpm 120 --bars-per-chord 1 \
        --name example_120
"""
import argparse
import os
import random
import tempfile

from . import bassline, comping, drums, instruments as gm, labels
from .midi import DRUM_CHANNEL, bend_value_for_cents, tempo_us_for_bpm
from .render import RENDER_LATENCY_SECONDS, SAMPLE_RATE, fit_length, render_mono, set_peak, \
    write_wav
from .song import BASS_CHANNEL, BEND_RANGE_SEMITONES, PPQ, Song, Span, midi_bytes
from .soundfonts import soundfont_path
from .theory import parse_label
from .voicing import close_voicing

CHORDS = ("C:maj", "A:min", "F:maj", "G:7", "C:maj")
BPM = 100.0
BARS_PER_CHORD = 2
LEAD_IN_BEATS = 1
TAIL_BEATS = 3
# Mono samples: a stereo piano sample pair partly cancels in the mono file.
SOUNDFONT = "FluidR3Mono_GM"
PEAK_DBFS = -3.0
# Grand piano comping over held strings, fingered bass, standard kit.
PARTS = (gm.Part("comp", 0, 0), gm.Part("comp", 1, 48), gm.Part("bass", BASS_CHANNEL, 33),
         gm.Part("drums", DRUM_CHANNEL, 0, 128))


def example_song(bpm=BPM, bars_per_chord=BARS_PER_CHORD):
    song = Song(0, "example", SOUNDFONT, PPQ, tempo_us_for_bpm(bpm), 4, list(PARTS))
    song.bend_value = bend_value_for_cents(0, BEND_RANGE_SEMITONES)
    song.reverb, song.chorus = True, False
    song.mix = {0: {7: 100, 10: 64, 91: 30}, 1: {7: 80, 10: 64, 91: 40},
                BASS_CHANNEL: {7: 90, 10: 64, 91: 10},
                DRUM_CHANNEL: {7: 80, 10: 64, 91: 20}}
    rng = random.Random(0)  # only velocity jitter of the drums
    bass = bassline.BassLine(BASS_CHANNEL, bassline.BASS_LOW, bassline.BASS_HIGH, 1.0)
    bar_ticks = 4 * PPQ
    t = LEAD_IN_BEATS * PPQ
    for i, label in enumerate(CHORDS):
        chord = parse_label(label)
        span = Span(t, t + bars_per_chord * bar_ticks, 4 * bars_per_chord, chord, chord.root)
        pitches = close_voicing(list(chord.tones), 0, 60)
        song.notes += comping.block(span, pitches, 0, 80, ((0, 2), (2, 2)), 0.95, 4, PPQ)
        song.notes += comping.held(span, close_voicing(list(chord.tones), 1, 52), 1, 70)
        song.notes += bass.span(rng, "held", span, None,
                                [], 85, 4, PPQ)
        for b in range(bars_per_chord):
            start = t + b * bar_ticks
            song.notes += drums.groove_bar(rng, start, 4, "rock", gm.CLOSED_HAT, 70, PPQ,
                                           crash=(i == 0 and b == 0))
            song.beats += [(start + k * PPQ, k + 1) for k in range(4)]
        song.spans.append(span)
        t = span.end
    song.notes.sort(key=lambda n: (n.start, n.channel, n.pitch))
    song.end_tick = t + TAIL_BEATS * PPQ
    return song


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--out", default="resources/examples")
    p.add_argument("--bpm", type=float, default=BPM)
    p.add_argument("--bars-per-chord", type=int, default=BARS_PER_CHORD)
    p.add_argument("--name", default="example", help="file name without extension")
    args = p.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    song = example_song(args.bpm, args.bars_per_chord)
    base = os.path.join(args.out, args.name)
    with tempfile.TemporaryDirectory() as tmp:
        midi_path = os.path.join(tmp, "example.mid")
        with open(midi_path, "wb") as f:
            f.write(midi_bytes(song))
        mono = render_mono(soundfont_path(SOUNDFONT), midi_path, os.path.join(tmp, "x.raw"),
                           song.reverb, song.chorus)
    write_wav(base + ".wav", set_peak(fit_length(mono, int(round(song.duration * SAMPLE_RATE))),
                                      PEAK_DBFS))
    offset = RENDER_LATENCY_SECONDS
    with open(base + ".lab", "w") as f:
        f.write(labels.format_lab(labels.chord_segments(song, offset)))
    with open(base + ".bass", "w") as f:
        f.write(labels.format_bass(labels.lowest_note_segments(song, offset)))
    with open(base + ".beats", "w") as f:
        f.write(labels.format_beats(labels.beat_times(song, offset)))
    print(f"{base}.wav: {song.duration:.2f} s")


if __name__ == "__main__":
    main()
