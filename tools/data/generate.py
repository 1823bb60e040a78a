"""Generates labelled songs: MIDI, rendered WAV, chord/bass/beat labels and metadata.

    /usr/bin/python3 -m tools.data.generate --out data/train --split train --songs 400 \\
        --seed 1 --jobs 8
    /usr/bin/python3 -m tools.data.generate --style families --out data/beats/train \\
        --split train --hours 8 --seed 1
"""
import argparse
import json
import math
import multiprocessing
import os
import random
import resource
import sys
import tempfile
import time

from . import augment, family_song, jazz_song, labels
from .render import RENDER_LATENCY_SECONDS, SAMPLE_RATE, add_pink_noise, fit_length, \
    fluidsynth_version, render_mono, set_peak, tilt, write_wav
from .song import BEND_RANGE_SEMITONES, STYLES, compose, midi_bytes, song_seed
from .soundfonts import presets, soundfont_path
from .summary import summarise

DEFAULT_SECONDS = (40.0, 80.0)
# The beat network's songs in style families (family_song.py); "beats" stays the earlier kind.
FAMILY_STYLE = "families"
# Family songs at the tempo tails, counted as the earlier songs count them. Their ids carry the
# style, so they can share a folder with family songs of the same indices.
TAIL_STYLE = "tails"
# The tail textures at middle tempi, counted as the tails count them (ids carry the style too).
MID_STYLE = "mids"
# Subdivided textures counted on the quarter across the tempi where others count it otherwise.
PULSE_STYLE = "pulses"
FAMILY_STYLES = (FAMILY_STYLE, TAIL_STYLE, MID_STYLE, PULSE_STYLE)
BEAT_STYLES = ("beats",) + FAMILY_STYLES
# The chord network's songs in jazz, soul and bossa families (jazz_song.py). Their ids carry
# the style, so a folder can hold them beside the chord style's songs of the same indices.
JAZZ_STYLE = "jazz"
# Band mixes get a compressor when their plan has none (stream `band-<seed>`).
BAND_COMPRESSOR = {"threshold_db": (-30.0, -15.0), "ratio": (4.0, 10.0), "attack_ms": (1.0, 8.0),
                   "release_ms": (40.0, 150.0)}
# Songs end on whole sections and a tail, so they run this much past their target on average.
LENGTH_OVERSHOOT = 1.07


def song_id(split, index, style="chords"):
    prefix = f"{style}_" if style in (JAZZ_STYLE, TAIL_STYLE, MID_STYLE, PULSE_STYLE) else ""
    return f"{prefix}{split}_{index:05d}"


def target_seconds(seed, low, high):
    """Length (s) the song aims at, drawn apart from the song's own random stream."""
    return random.Random(f"length-{seed}").uniform(low, high)


def _presets_for(name):
    return presets(soundfont_path(name))


def metadata(song, sid, base_seed, index, target, version):
    return {
        "id": sid, "split": song.split, "seed": song.seed, "base_seed": base_seed,
        "index": index, "soundfont": song.soundfont,
        "soundfont_path": soundfont_path(song.soundfont), "fluidsynth": version,
        "sample_rate": SAMPLE_RATE, "duration_s": song.duration, "target_s": target,
        "tempo_bpm": song.bpm, "tempo_us_per_quarter": song.tempo_us,
        "meter": f"{song.beats_per_bar}/4", "beats_per_bar": song.beats_per_bar,
        "tuning_cents": song.tuning_cents,
        "reference_a4_hz": 440.0 * 2 ** (song.tuning_cents / 1200),
        "pitch_bend": song.bend_value, "bend_range_semitones": BEND_RANGE_SEMITONES,
        "gain_db": song.gain_db, "reverb": song.reverb, "chorus": song.chorus,
        "tilt_db": song.tilt_db, "noise_snr_db": song.noise_snr_db,
        "instruments": [{"role": p.role, "channel": p.channel, "program": p.program,
                         "bank": p.bank, "name": p.name} for p in song.parts],
        "progression_ids": song.progression_ids,
        "render_latency_s": RENDER_LATENCY_SECONDS,
        "release_tail_s": labels.RELEASE_TAIL_SECONDS,
    }


def beat_metadata(meta, song, plan, style="beats"):
    """What the beat styles add: times and tempi as heard after the stretch (the MIDI file
    keeps the written ones), feel and augmentation; a family song's family, variant, meter as
    written and mix."""
    factor = augment.stretch_factor(plan)
    meta.update(song.info)
    meta.update({
        "style": style, "stretch": factor, "duration_s": song.duration * factor,
        "tempo_bpm": song.bpm / factor,
        "tempo_changes": [[song.seconds(t) * factor + RENDER_LATENCY_SECONDS * factor,
                           60e6 / us / factor] for t, us in song.tempo_changes],
        "swing": list(song.swing) if song.swing else None, "humanise_ms": song.humanise_ms,
        "drums": any(p.role == "drums" for p in song.parts), "augmentation": plan,
    })
    return meta


def make_song(out_dir, split, base_seed, index, low, high, render=True, version="",
              style="chords"):
    """Writes song `index` of the split into `out_dir`; returns its metadata."""
    seed = song_seed(split, base_seed, index)
    target = target_seconds(seed, low, high)
    beats = style in BEAT_STYLES
    plan = augment.plan(seed) if beats else {}
    factor = augment.stretch_factor(plan)
    # Without rendering no soundfont is read; all four hold every program and kit used, so
    # the notes come out the same either way.
    presets_for = _presets_for if render else None
    if style in FAMILY_STYLES:
        song = family_song.compose(seed, split, target, presets_for, tempo_scale=factor,
                                   tails=style == TAIL_STYLE, mid=style == MID_STYLE,
                                   pulse=style == PULSE_STYLE)
        if song.info["band"] and "compressor" not in plan:
            rng = random.Random(f"band-{seed}")
            plan["compressor"] = {k: rng.uniform(*r) for k, r in BAND_COMPRESSOR.items()}
    elif style == JAZZ_STYLE:
        song = jazz_song.compose(seed, split, target, presets_for)
    else:
        song = compose(seed, split, target, presets_for, STYLES[style], tempo_scale=factor)
    sid = song_id(split, index, style)
    base = os.path.join(out_dir, sid)
    midi_path = base + ".mid"
    with open(midi_path, "wb") as f:
        f.write(midi_bytes(song))
    if render:
        with tempfile.TemporaryDirectory() as tmp:
            mono = render_mono(soundfont_path(song.soundfont), midi_path,
                               os.path.join(tmp, "render.raw"), song.reverb, song.chorus)
        audio = tilt(fit_length(mono, int(round(song.duration * SAMPLE_RATE))), song.tilt_db)
        if song.noise_snr_db is not None:
            audio = add_pink_noise(audio, song.noise_snr_db, seed)
        if beats:
            audio = fit_length(augment.apply(audio, plan, seed),
                               int(round(song.duration * factor * SAMPLE_RATE)))
        write_wav(base + ".wav", set_peak(audio, song.gain_db))
    offset = RENDER_LATENCY_SECONDS
    # A stretch moves every label time by its factor, the render delay included.
    with open(base + ".lab", "w") as f:
        f.write(labels.format_lab(labels.scaled(labels.chord_segments(song, offset), factor)))
    with open(base + ".bass", "w") as f:
        f.write(labels.format_bass(labels.scaled(labels.lowest_note_segments(song, offset),
                                                 factor)))
    with open(base + ".beats", "w") as f:
        f.write(labels.format_beats(labels.scaled(labels.beat_times(song, offset), factor)))
    meta = metadata(song, sid, base_seed, index, target, version)
    if beats:
        meta = beat_metadata(meta, song, plan, style)
    elif style == JAZZ_STYLE:
        meta.update(song.info)
    with open(base + ".json", "w") as f:
        json.dump(meta, f, indent=1)
    return meta


def _cpu_seconds():
    """User and system CPU time of this process and its finished children (s)."""
    return sum(getattr(resource.getrusage(who), field)
               for who in (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN)
               for field in ("ru_utime", "ru_stime"))


def _worker(job):
    return make_song(*job)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--out", required=True, help="output folder (created)")
    p.add_argument("--split", choices=("train", "valid"), required=True,
                   help="train: FluidR3_GM, FluidR3Mono_GM, TimGM6mb and training progressions;"
                        " valid: MuseScore_General and validation progressions")
    size = p.add_mutually_exclusive_group(required=True)
    size.add_argument("--songs", type=int, help="number of songs")
    size.add_argument("--hours", type=float,
                      help="about this many hours of audio (sets --songs from the mean length)")
    p.add_argument("--seed", type=int, default=1, help="base seed (>= 0)")
    p.add_argument("--first", type=int, default=0, help="index of the first song")
    p.add_argument("--jobs", type=int, default=os.cpu_count(), help="parallel songs")
    p.add_argument("--min-seconds", type=float, default=DEFAULT_SECONDS[0])
    p.add_argument("--max-seconds", type=float, default=DEFAULT_SECONDS[1])
    p.add_argument("--no-render", action="store_true",
                   help="write MIDI, labels and metadata only")
    p.add_argument("--style", choices=sorted(set(STYLES) | set(BEAT_STYLES) | {JAZZ_STYLE}),
                   default="chords",
                   help="chords: the chord network's songs; jazz: chord songs in jazz, soul and "
                        "bossa families (held-out families in valid too); families: the beat "
                        "network's songs "
                        "in style families (training families in train, held-out ones in "
                        "valid too), augmented; tails: family songs at 55-80 and 170-235 BPM "
                        "counted as the earlier songs count them; mids: the tails' textures at "
                        "80-170 BPM, counted as the tails count them; pulses: subdivided "
                        "textures counted on the quarter at 85-235 BPM; beats: the earlier beat "
                        "songs")
    args = p.parse_args(argv)
    if args.seed < 0 or args.min_seconds > args.max_seconds or args.min_seconds <= 0:
        p.error("need seed >= 0 and 0 < min-seconds <= max-seconds")
    if args.hours is not None:
        mean = (args.min_seconds + args.max_seconds) / 2 * LENGTH_OVERSHOOT
        args.songs = max(1, math.ceil(args.hours * 3600 / mean))
    if args.songs < 0:
        p.error("need songs >= 0")
    return args


def main(argv=None):
    args = parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    version = "" if args.no_render else fluidsynth_version()
    jobs = [(args.out, args.split, args.seed, i, args.min_seconds, args.max_seconds,
             not args.no_render, version, args.style)
            for i in range(args.first, args.first + args.songs)]
    started = time.time()
    metas = []
    pool = multiprocessing.Pool(max(1, args.jobs))
    for k, meta in enumerate(pool.imap_unordered(_worker, jobs, chunksize=1), 1):
        metas.append(meta)
        if k % 10 == 0 or k == len(jobs):
            print(f"{k}/{len(jobs)} songs", file=sys.stderr, flush=True)
    pool.close()
    pool.join()  # reaped workers count in the children's CPU time
    elapsed = time.time() - started
    ids = sorted(m["id"] for m in metas)
    report = json.dumps(summarise(args.out, ids, elapsed, args.jobs, _cpu_seconds()), indent=1)
    # Not *.json, so a glob for the songs' metadata finds songs only.
    with open(os.path.join(args.out, "summary.txt"), "w") as f:
        f.write(report + "\n")
    with open(os.path.join(args.out, "songs.txt"), "w") as f:
        f.write("".join(sid + "\n" for sid in ids))
    print(report)


if __name__ == "__main__":
    main()
