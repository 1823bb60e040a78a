"""Style families of the beat network's songs: per family its meter as counted, its usual tempi
and the rhythms of its drums, bass, comping and melody.

Every time is in felt beats, the beat a listener taps: a 6/8 bar is 2 beats of a dotted
quarter, a 12/8 bar 4, a shuffle or swing writes its off-beats on the triplet grid of the
beat, and a half-time feel is a slow backbeat with fast cymbals. A family plays only the
rhythms that fit its tempo (`family_song.choose_pattern`), so bass and chords thin out at
fast tempi and subdivide at slow ones.

Bass tones: r the chord's bass tone, 5 its fifth (or root over an inversion), 3 its third,
8 the bass tone an octave up, 6 a major sixth above the root, alt the bass tone in even bars of
a chord and the fifth in odd ones, w a walking tone (chord or scale), a an approach into the
next chord's bass tone.
"""
from dataclasses import dataclass, field, replace

from . import instruments as gm

CLAVES, RIDE_BELL, MUTE_CONGA, OPEN_CONGA, LOW_CONGA = 75, 53, 62, 63, 64
T = 1 / 3


def grid(beats, step, offset=0.0):
    return tuple(offset + i * step for i in range(int(round(beats / step))))


def every_beat(beats, *offsets):
    """Onsets at each offset within every beat of a bar."""
    return tuple(b + o for b in range(beats) for o in offsets)


def held(beats):
    return ("block", ((0, beats),))


def blocks(*pairs):
    return ("block", tuple(pairs))


def arp(step, order="up"):
    return ("arp", step, order)


def strum(*strokes):
    """Strokes as onsets; a stroke on an off-beat goes up, on the grid of beats down."""
    return ("strum", tuple(strokes))


@dataclass(frozen=True)
class Variant:
    """One way a family is played: meter as counted, tempo (low, mode, high) in felt BPM, and
    named rhythms per part with their weights."""
    name: str
    beats: int
    meter: str  # as written: 4/4, 3/4, 2/4, 6/8, 12/8
    bpm: tuple
    grooves: dict  # name -> ({GM key: onsets}, weight)
    bass: dict  # name -> (((onset, length, tone), ...), weight)
    comp: dict  # name -> (comp pattern, weight)
    melody_steps: tuple  # note grid of the melody, in beats
    comp_programs: tuple
    bass_programs: tuple
    melody_programs: tuple
    kits: tuple
    drums_share: float = 0.8
    band_share: float = 0.0  # loud, compressed band mixes
    sub: int = 2  # the beat's usual subdivision: 2 straight, 3 triplets
    same_piano: bool = False  # bass and chords are the two hands of one piano


@dataclass(frozen=True)
class Family:
    name: str
    variants: tuple
    held_out: bool = False
    weight: float = 1.0


def _v(name, beats, meter, bpm, grooves, bass, comp, melody_steps, comp_programs,
       bass_programs, melody_programs, kits, **kw):
    return Variant(name, beats, meter, bpm, grooves, bass, comp, melody_steps, comp_programs,
                   bass_programs, melody_programs, kits, **kw)


K, SN, SS, CL = gm.KICK, gm.SNARE, gm.SIDE_STICK, gm.CLAP
CH, PH, OH, RD = gm.CLOSED_HAT, gm.PEDAL_HAT, gm.OPEN_HAT, gm.RIDE
E4, S4, Q4 = grid(4, .5), grid(4, .25), grid(4, 1)
OFF4 = grid(4, 1, .5)
SHUFFLE4 = every_beat(4, 0, 2 * T)
TRIPLETS4 = grid(4, T)
SWING_RIDE = (0, 1, 1 + 2 * T, 2, 3, 3 + 2 * T)
VOICES = (52, 53, 54, 85)  # choir, voice oohs, synth voice, lead voice
DISTORTED = (29, 30)
ROCK_KITS, JAZZ_KITS, ELECTRONIC_KITS = (0, 8, 16), (32, 40, 0), (24, 25, 16)

FAMILIES = (
    Family("rock", (_v(
        "backbeat", 4, "4/4", (80, 116, 180),
        {"rock8": ({K: (0, 2, 2.5), SN: (1, 3), CH: E4}, 4),
         "rock4": ({K: (0, 2), SN: (1, 3), CH: Q4}, 2),
         "rock16": ({K: (0, .75, 2, 2.5), SN: (1, 3), CH: S4}, 2),
         "ride8": ({K: (0, 2.5), SN: (1, 3), RD: E4}, 1),
         "open_hats": ({K: (0, 1.5, 2), SN: (1, 3), OH: Q4}, 1)},
        {"eighths": (tuple((t, .5, "r") for t in E4), 4),
         "quarters": (tuple((t, 1, "r") for t in Q4), 2),
         "one_three": (((0, 1.5, "r"), (2, 1.5, "r")), 2),
         "push": (((0, 1.5, "r"), (1.5, .5, "r"), (2, 1, "5"), (3, .5, "r"), (3.5, .5, "a")), 2)},
        {"power8": (blocks(*((t, .45) for t in E4)), 3),
         "strum": (strum(0, 1, 1.5, 2.5, 3, 3.5), 3),
         "halves": (blocks((0, 2), (2, 2)), 2),
         "whole": (held(4), 1),
         "pushes": (blocks((0, 1.5), (1.5, 2.5)), 1)},
        (.5, 1), DISTORTED + DISTORTED + (27, 25, 0, 18), (33, 34, 35), VOICES + DISTORTED + (65,),
        ROCK_KITS, drums_share=.95, band_share=.6),), weight=1.5),
    Family("ballad", (_v(
        "piano", 4, "4/4", (60, 70, 90),
        {"soft": ({K: (0, 2.5), SS: (1, 3), CH: E4}, 2),
         "soft16": ({K: (0, 2.5), SN: (1, 3), CH: S4}, 2),
         "brush": ({K: (0, 2), SN: (1, 3), RD: E4}, 1)},
        {"whole": (((0, 4, "r"),), 2), "halves": (((0, 2, "r"), (2, 2, "5")), 3),
         "dotted": (((0, 1.5, "r"), (1.5, .5, "r"), (2, 2, "5")), 2)},
        {"arp8": (arp(.5, "updown"), 3), "arp16": (arp(.25, "up"), 2),
         "arp_triplets": (arp(T, "updown"), 2), "held": (held(4), 1),
         "halves": (blocks((0, 2), (2, 2)), 1)},
        (.5, 1, .25), (0, 0, 1, 4, 48, 49, 89), (32, 33, 35, 0), VOICES + (40, 73, 71),
        (0, 40, 8), drums_share=.45),)),
    Family("shuffle", (_v(
        "blues", 4, "4/4", (68, 100, 150),
        {"shuffle": ({K: (0, 2), SN: (1, 3), CH: SHUFFLE4}, 3),
         "shuffle_ride": ({K: (0, 2 + 2 * T), SN: (1, 3), RD: SHUFFLE4}, 2),
         "triplets": ({K: (0, 2), SN: (1, 3), CH: TRIPLETS4}, 1),
         "fast": ({K: (0, 2), SN: (1, 3), CH: Q4}, 1)},
        {"boogie": (((0, 2 * T, "r"), (2 * T, T, "r"), (1, 2 * T, "5"), (1 + 2 * T, T, "5"),
                     (2, 2 * T, "6"), (2 + 2 * T, T, "6"), (3, 2 * T, "5"), (3 + 2 * T, T, "5")), 3),
         "walk": (((0, 1, "r"), (1, 1, "3"), (2, 1, "5"), (3, 1, "6")), 2),
         "halves": (((0, 2, "r"), (2, 2, "5")), 1)},
        {"backbeat": (blocks((1, .6), (3, .6)), 2),
         "shuffle_stabs": (blocks(*((t, .3) for t in SHUFFLE4)), 2),
         "triplet_chords": (blocks(*((t, .3) for t in TRIPLETS4)), 1),
         "held": (held(4), 2)},
        (2 * T, T, 1), (0, 16, 17, 27, 29), (33, 34, 32), (22, 65, 66, 29, 27) + VOICES,
        ROCK_KITS, drums_share=.9, band_share=.3, sub=3),)),
    Family("swing", (_v(
        "jazz", 4, "4/4", (95, 160, 220),
        {"ride": ({RD: SWING_RIDE, PH: (1, 3), K: (0,)}, 4),
         "ride_quarters": ({RD: Q4, PH: (1, 3)}, 2),
         "brushes": ({SN: SHUFFLE4, PH: (1, 3)}, 1)},
        {"walking": ((), 5), "two_feel": (((0, 2, "r"), (2, 2, "5")), 2)},
        {"charleston": (blocks((0, .6), (1 + 2 * T, .3)), 3), "two_four": (blocks((1, .5), (3, .5)), 2),
         "pushes": (blocks((2 * T, .3), (2 + 2 * T, 1)), 1), "held": (held(4), 1)},
        (2 * T, T, 1), (0, 4, 26, 11, 16), (32, 32, 33, 35), (65, 66, 56, 57, 11, 0, 73),
        JAZZ_KITS, drums_share=.9, sub=3),)),
    Family("waltz", (_v(
        "waltz", 3, "3/4", (84, 136, 200),
        {"waltz": ({K: (0,), SN: (1, 2), CH: (0, 1, 2)}, 3),
         "waltz8": ({K: (0,), SN: (1, 2), CH: grid(3, .5)}, 2),
         "jazz_waltz": ({K: (0,), PH: (1,), RD: (0, 1, 1 + 2 * T, 2)}, 1)},
        {"oom": (((0, 1, "alt"),), 4), "oom_five": (((0, 2, "r"), (2, 1, "5")), 1),
         "arp": (((0, 1, "r"), (1, 1, "5"), (2, 1, "3")), 1)},
        {"pah_pah": (blocks((1, .7), (2, .7)), 5), "arp8": (arp(.5, "up"), 1), "held": (held(3), 1)},
        (.5, 1), (0, 21, 23, 48, 24), (32, 58, 33, 0), (40, 21, 73, 71, 52, 68), (0, 32, 40),
        drums_share=.5),)),
    Family("march", (_v(
        "march", 2, "2/4", (96, 118, 148),
        {"march": ({K: (0, 1), SN: (0, .5, .75, 1, 1.5), RIDE_BELL: (1,)}, 2),
         "polka": ({K: (0, 1), SN: (.5, 1.5), CH: (.5, 1.5)}, 3),
         "march16": ({K: (0, 1), SN: grid(2, .25)}, 1)},
        {"oom": (((0, .5, "r"), (1, .5, "5")), 4), "oom_walk": (((0, .5, "r"), (1, .5, "w")), 1)},
        {"pah": (blocks((.5, .35), (1.5, .35)), 5), "pah16": (blocks((.5, .2), (.75, .2), (1.5, .2), (1.75, .2)), 1),
         "held": (held(2), 1)},
        (.5, .25, 1), (61, 60, 21, 62, 23), (58, 58, 33, 57), (56, 71, 72, 21, 57, 73), (0, 8),
        drums_share=.8),), weight=.7),
    Family("ragtime", (
        _v("rag", 2, "2/4", (72, 92, 116),
           {"brushes": ({SN: grid(2, .5), K: (0, 1)}, 1)},
           {"oom": (((0, .45, "r"), (1, .45, "5")), 3), "octaves": (((0, .45, "8"), (1, .45, "r")), 1)},
           {"pah": (blocks((.5, .4), (1.5, .4)), 4)},
           (.25, .5), (0, 1, 3), (0, 1, 3), (0, 1, 3), (40, 0), drums_share=.15, same_piano=True),
        _v("stride", 4, "4/4", (100, 140, 190),
           {"brushes": ({SN: SHUFFLE4, PH: (1, 3)}, 1)},
           {"stride": (((0, .9, "r"), (2, .9, "5")), 3), "tenths": (((0, .9, "r"), (2, .9, "3")), 1)},
           {"pah": (blocks((1, .8), (3, .8)), 4)},
           (.5, 2 * T, 1), (0, 1, 3), (0, 1, 3), (0, 1, 3), (40, 32), drums_share=.15,
           same_piano=True, sub=3)), held_out=True),
    Family("latin", (_v(
        "bossa", 4, "4/4", (92, 126, 160),
        {"bossa": ({K: (0, 1.5, 2, 3.5), SS: (0, 1.5, 3), CH: E4}, 3),
         "son": ({CLAVES: (0, 1.5, 3), K: (0, 1.5, 2, 3.5), MUTE_CONGA: (1, 3), OPEN_CONGA: (1.5, 3.5)}, 2),
         "samba": ({K: (0, 1.5, 2, 3.5), gm.SHAKER: S4, SS: (.75, 1.5, 2.5, 3.25)}, 1)},
        {"bossa": (((0, 1.5, "r"), (1.5, .5, "5"), (2, 1.5, "5"), (3.5, .5, "r")), 3),
         "tumbao": (((1.5, 1.5, "5"), (3, 1, "r")), 2),
         "root_fifth": (((0, 2, "r"), (2, 2, "5")), 1)},
        {"bossa_guitar": (blocks((0, .4), (1, .4), (1.5, .4), (2.5, .4), (3, .4)), 3),
         "montuno": (blocks((0, .4), (.5, .4), (1.5, .4), (2, .4), (2.5, .4), (3.5, .4)), 2),
         "held": (held(4), 1)},
        (.5, 1, .25), (24, 24, 0, 4, 11), (32, 33, 35), (73, 66, 53, 11, 56, 65), (0, 32, 40, 25),
        drums_share=.9),)),
    Family("funk", (_v(
        "funk", 4, "4/4", (84, 104, 124),
        {"funk16": ({K: (0, .75, 2.5), SN: (1, 3), CH: S4}, 3),
         "ghosts": ({K: (0, 1.75, 2.5), SN: (1, 2.75, 3), CH: S4}, 2),
         "funk8": ({K: (0, .75, 2.5, 3.25), SN: (1, 3), CH: E4}, 1)},
        {"slap16": (((0, .25, "r"), (.75, .25, "8"), (1.5, .25, "r"), (2, .25, "r"), (2.5, .25, "5"),
                     (2.75, .25, "8"), (3.5, .25, "r")), 3),
         "syncopated": (((0, .5, "r"), (.75, .25, "r"), (1.5, .5, "8"), (2.5, .5, "r"), (3, .5, "5")), 2)},
        {"stabs16": (blocks((.5, .15), (.75, .15), (1.5, .15), (2.25, .15), (3.5, .15)), 3),
         "chank": (blocks((1, .2), (3, .2)), 2), "sixteenths": (blocks(*((t, .12) for t in S4)), 1)},
        (.25, .5), (7, 28, 4, 5, 27), (36, 37, 33, 38), (61, 65, 81, 62, 85), ROCK_KITS + (24,),
        drums_share=.95, band_share=.4),)),
    Family("reggae", (
        _v("one_drop", 4, "4/4", (66, 78, 96),
           {"one_drop": ({K: (2,), SS: (2,), CH: E4}, 3),
            "one_drop_triplets": ({K: (2,), SS: (2,), CH: TRIPLETS4}, 1),
            "steppers": ({K: Q4, SS: (1, 3), CH: OFF4}, 1)},
           {"drop": (((0, 1.5, "r"), (2, .5, "5"), (2.5, .5, "8"), (3, 1, "r")), 3),
            "rest_on_one": (((.5, .5, "r"), (1, 1, "r"), (2.5, .5, "5"), (3, .5, "3")), 2)},
           {"skank": (blocks((1, .3), (3, .3)), 3), "double_skank": (blocks((1, .2), (1.5, .2), (3, .2), (3.5, .2)), 1),
            "bubble": (blocks(*((t, .2) for t in OFF4)), 2)},
           (.5, 1), (27, 28, 16, 17, 0), (33, 34, 38), (53, 52, 56, 65, 22), (0, 8, 25),
           drums_share=.9),
        _v("ska", 4, "4/4", (120, 150, 185),
           {"ska": ({K: (0, 2), SN: (1, 3), OH: OFF4}, 3), "ska_ride": ({K: (0, 2), SN: (1, 3), RD: E4}, 1)},
           {"walking": ((), 3), "halves": (((0, 2, "r"), (2, 2, "5")), 1)},
           {"upstrokes": (blocks(*((t, .2) for t in OFF4)), 4)},
           (.5, 1), (27, 28, 16, 0), (33, 34, 32), (56, 57, 65, 66, 61), ROCK_KITS, drums_share=.95)),
        held_out=True),
    Family("dance", (_v(
        "four_floor", 4, "4/4", (112, 124, 140),
        {"house": ({K: Q4, CL: (1, 3), OH: OFF4}, 3),
         "disco": ({K: Q4, SN: (1, 3), CH: S4, OH: OFF4}, 2),
         "minimal": ({K: Q4, CH: OFF4}, 1)},
        {"offbeat": (tuple((t, .4, "r") for t in OFF4), 3),
         "octaves": (tuple((t, .2, "8" if k % 2 else "r") for k, t in enumerate(E4)), 2),
         "pump": (tuple((t, .2, "r") for t in S4 if t % 1 != 0), 1)},
        {"offbeat_stabs": (blocks(*((t, .25) for t in OFF4)), 3), "pad": (held(4), 2),
         "piano_house": (blocks((.5, .4), (1.75, .4), (2.5, .4), (3.5, .4)), 1)},
        (.5, .25, 1), (88, 89, 90, 0, 4, 62, 50), (38, 39, 87), (80, 81, 85, 54, 84), ELECTRONIC_KITS,
        drums_share=1.0, band_share=.5),)),
    Family("synthpop", (_v(
        "synthpop", 4, "4/4", (96, 124, 170),
        {"synth8": ({K: (0, 2), SN: (1, 3), CH: E4}, 3),
         "synth16": ({K: (0, 1.5, 2), CL: (1, 3), CH: S4}, 2),
         "synth_floor": ({K: Q4, SN: (1, 3), CH: E4}, 1)},
        {"eighths": (tuple((t, .4, "r") for t in E4), 3),
         "octaves": (tuple((t, .25, "8" if k % 2 else "r") for k, t in enumerate(E4)), 2),
         "quarters": (tuple((t, .8, "r") for t in Q4), 1)},
        {"arp16": (arp(.25, "up"), 3), "arp8": (arp(.5, "updown"), 2), "pad": (held(4), 1),
         "stabs": (blocks((0, .3), (1.5, .3), (3, .3)), 1)},
        (.5, .25), (80, 81, 90, 62, 63, 87), (38, 39, 81), (80, 80, 81, 84, 85, 54), ELECTRONIC_KITS,
        drums_share=.95, band_share=.3),)),
    Family("folk", (_v(
        "country", 4, "4/4", (88, 128, 200),
        {"train": ({K: (0, 2), SN: every_beat(4, 0, .5)}, 2),
         "two_beat": ({K: (0, 2), SN: (1, 3), CH: Q4}, 3),
         "brush": ({K: (0, 2), SN: (1, 3), RD: E4}, 1)},
        {"boom_chick": (((0, 1, "r"), (2, 1, "5")), 4),
         "walk_up": (((0, 1, "r"), (2, 1, "5"), (3, .5, "w"), (3.5, .5, "a")), 2),
         "quarters": (((0, 1, "r"), (1, 1, "5"), (2, 1, "r"), (3, 1, "5")), 1)},
        {"chick": (blocks((1, .5), (3, .5)), 3), "strum": (strum(0, 1, 1.5, 2, 3, 3.5), 3),
         "roll": (arp(.25, "updown"), 1), "halves": (strum(0, 2), 1)},
        (.5, 1), (25, 25, 24, 105, 0), (32, 33), (40, 22, 73) + VOICES, (0, 40, 8),
        drums_share=.6),)),
    Family("compound", (
        _v("six_eight", 2, "6/8", (60, 74, 104),
           {"six8": ({K: (0,), SN: (1,), CH: grid(2, T)}, 3), "six8_ride": ({K: (0, 2 * T), SS: (1,), RD: (0, 1)}, 1)},
           {"dotted": (((0, 1, "r"), (1, 1, "5")), 3), "lilt": (((0, 2 * T, "r"), (2 * T, T, "r"), (1, 1, "5")), 2),
            "whole": (((0, 2, "r"),), 1)},
           {"arp": (arp(T, "updown"), 3), "blocks": (blocks((0, 2 * T), (1, 2 * T)), 2),
            "strum": (strum(0, 2 * T, 1, 1 + 2 * T), 2)},
           (T, 2 * T, 1), (0, 24, 25, 48, 46), (32, 33, 42), (40, 73, 71, 52, 53, 22), (0, 40),
           drums_share=.6, sub=3),
        _v("twelve_eight", 4, "12/8", (60, 68, 84),
           {"slow_blues": ({K: (0, 2 + 2 * T), SN: (1, 3), CH: TRIPLETS4}, 3),
            "doo_wop": ({K: (0, 2), SS: (1, 3), RD: TRIPLETS4}, 1)},
           {"walk": (((0, 1, "r"), (1, 1, "3"), (2, 1, "5"), (3, 1, "6")), 2),
            "halves": (((0, 2, "r"), (2, 2, "5")), 2)},
           {"triplet_chords": (blocks(*((t, .3) for t in TRIPLETS4)), 3), "arp": (arp(T, "up"), 2),
            "held": (held(4), 1)},
           (T, 2 * T, 1), (0, 16, 27, 4), (33, 32, 34), (65, 66, 22, 29) + VOICES, ROCK_KITS,
           drums_share=.8, sub=3)), held_out=True),
)

# The tempo tails as the earlier songs count them, in the families' textures (`--style tails`,
# never drawn for the families above). Slow songs keep the slow count under subdivided
# accompaniment: the bass on the beats or less often, arpeggios, strums and hats in eighths,
# sixteenths or triplets. Fast songs make the fast pulse the felt one: every comping pattern
# strikes every beat, the bass plays 1 and 3 (or 1 in 3/4), hats and ride in quarters.
ONE_THREE = (((0, 1, "r"), (2, 1, "5")), 4)
TAIL_FAMILIES = (
    Family("slow", (
        _v("slow_four", 4, "4/4", (55, 66, 80),
           {"soft8": ({K: (0, 2.5), SS: (1, 3), CH: E4}, 2),
            "soft16": ({K: (0, 2.5), SN: (1, 3), CH: S4}, 2),
            "triplet_hats": ({K: (0, 2 + 2 * T), SN: (1, 3), CH: TRIPLETS4}, 1),
            "brush": ({K: (0, 2), SN: (1, 3), RD: E4}, 1)},
           {"whole": (((0, 4, "r"),), 1), "halves": (((0, 2, "r"), (2, 2, "5")), 3),
            "quarters": (tuple((t, 1, "r") for t in Q4), 2),
            "dotted": (((0, 1.5, "r"), (1.5, .5, "r"), (2, 2, "5")), 1)},
           {"arp8": (arp(.5, "updown"), 3), "arp16": (arp(.25, "up"), 2),
            "arp_triplets": (arp(T, "updown"), 2),
            "strum8": (strum(*grid(4, .5)), 2),
            "strum16": (strum(*(t for t in S4 if t % 1 != .75)), 1),
            "blocks8": (blocks(*((t, .4) for t in E4)), 1)},
           (.5, 1, .25), (0, 0, 1, 4, 24, 25, 46, 48, 89), (32, 33, 35, 0, 42),
           VOICES + (40, 73, 71, 65), (0, 40, 8, 16), drums_share=.5),
        _v("slow_three", 3, "3/4", (55, 66, 80),
           {"soft_waltz": ({K: (0,), SS: (1, 2), CH: grid(3, .5)}, 2),
            "triplet_waltz": ({K: (0,), SS: (1, 2), CH: grid(3, T)}, 1),
            "brush_waltz": ({K: (0,), SN: (1, 2), RD: grid(3, .5)}, 1)},
           {"dotted_half": (((0, 3, "r"),), 2), "one_three": (((0, 2, "r"), (2, 1, "5")), 2),
            "quarters": (((0, 1, "r"), (1, 1, "5"), (2, 1, "3")), 1)},
           {"arp8": (arp(.5, "up"), 3), "arp16": (arp(.25, "updown"), 1),
            "arp_triplets": (arp(T, "updown"), 2), "strum8": (strum(*grid(3, .5)), 1)},
           (.5, 1), (0, 0, 4, 24, 46, 48), (32, 33, 0, 42), (40, 73, 71, 52, 68),
           (0, 40, 32), drums_share=.4)), weight=1.0),
    Family("fast", (
        _v("fast_strum", 4, "4/4", (170, 195, 235),
           {"two_beat": ({K: (0, 2), SN: (1, 3), CH: Q4}, 3),
            "ride_quarters": ({K: (0, 2), RD: Q4, PH: (1, 3)}, 1),
            "hats_only": ({K: (0, 2), CH: Q4}, 1)},
           {"one_three": ONE_THREE, "alternating": (((0, 1, "alt"), (2, 1, "5")), 2),
            "held_halves": (((0, 2, "r"), (2, 2, "5")), 1)},
           {"strum4": (strum(0, 1, 2, 3), 4), "quarter_chords": (blocks(*((t, .6) for t in Q4)), 3),
            "short_quarters": (blocks(*((t, .3) for t in Q4)), 2)},
           (1, .5, 2), (25, 25, 24, 105, 0, 21, 23, 1), (32, 33, 35), (40, 22, 73, 71, 65),
           (0, 40, 8), drums_share=.35),
        _v("fast_band", 4, "4/4", (170, 190, 230),
           {"quarter_hats": ({K: (0, 2), SN: (1, 3), CH: Q4}, 3),
            "open_quarters": ({K: (0, 2), SN: (1, 3), OH: Q4}, 1),
            "ride": ({K: (0, 2), SN: (1, 3), RD: Q4}, 1)},
           {"one_three": ONE_THREE, "quarters": (tuple((t, 1, "r") for t in Q4), 1)},
           {"power4": (blocks(*((t, .7) for t in Q4)), 3), "strum4": (strum(0, 1, 2, 3), 2),
            "organ4": (blocks(*((t, .4) for t in Q4)), 1)},
           (1, .5, 2), DISTORTED + (27, 25, 16, 17, 0), (33, 34, 35), VOICES + DISTORTED + (65, 56),
           ROCK_KITS, drums_share=.9, band_share=.4),
        _v("fast_three", 3, "3/4", (170, 190, 230),
           {"waltz_quarters": ({K: (0,), SN: (1, 2), CH: (0, 1, 2)}, 2),
            "ride_waltz": ({K: (0,), RD: (0, 1, 2), PH: (1,)}, 1)},
           {"one": (((0, 1, "alt"),), 3), "one_three": (((0, 2, "r"), (2, 1, "5")), 1)},
           {"strum3": (strum(0, 1, 2), 3), "quarter_chords": (blocks((0, .6), (1, .6), (2, .6)), 3)},
           (1, .5, 2), (0, 21, 23, 24, 25, 48), (32, 33, 58, 0), (40, 21, 73, 71, 68),
           (0, 32, 40), drums_share=.4)), weight=1.0),
)


def _moved(family, name, words, bpm):
    """`family`'s textures under a new name at the tempi `bpm` (low, mode, high), its variants
    renamed by `words` (old word, new word)."""
    return Family(name, tuple(replace(v, name=v.name.replace(*words), bpm=bpm)
                              for v in family.variants), weight=family.weight)


# The tail textures across the middle of the range, counted as the tails count them, so that
# neither texture names a tempo: a chord on every beat over a bass on 1 and 3 counted on the
# chord ("steady"), subdivided comping counted on the bass ("flowing").
MID_FAMILIES = (
    _moved(TAIL_FAMILIES[1], "steady", ("fast", "steady"), (90, 125, 170)),
    _moved(TAIL_FAMILIES[0], "flowing", ("slow", "flowing"), (80, 105, 130)),
)
# Subdivided textures counted on the quarter a listener taps, across the tempi where the
# families and tails count the same pulse at the other level, so that the subdivision does not
# name the tempo: a bass in eighths under chords on the beats at 85-115 BPM ("driving", drums
# or none), drumless subdivided comping over a bass on the beats at 110-140 ("busy"), and
# eighth hats, eighth strums and arpeggios over the fast quarter at 165-235 ("brisk"). Every
# chord pattern strikes the beat it is counted on; none leaves the beats to the bass alone with
# the chord between (the rag's texture stays unseen).
BACKBEAT8 = {K: (0, 2, 2.5), SN: (1, 3), CH: E4}
PULSE_FAMILIES = (
    Family("driving", (
        _v("driving", 4, "4/4", (85, 100, 115),
           {"rock8": (BACKBEAT8, 3), "rock4": ({K: (0, 2), SN: (1, 3), CH: Q4}, 1),
            "ride8": ({K: (0, 2.5), SN: (1, 3), RD: E4}, 1)},
           {"eighths": (tuple((t, .45, "r") for t in E4), 4),
            "octaves": (tuple((t, .3, "8" if k % 2 else "r") for k, t in enumerate(E4)), 2),
            "root_fifth": (tuple((t, .45, "r" if t < 2 else "5") for t in E4), 2)},
           {"quarter_chords": (blocks(*((t, .6) for t in Q4)), 3), "strum4": (strum(0, 1, 2, 3), 2),
            "organ4": (blocks(*((t, .9) for t in Q4)), 1), "held": (held(4), 1)},
           (.5, 1), (0, 4, 16, 19, 24, 25, 27, 28, 89), (33, 34, 35, 38, 39), VOICES + (40, 65, 73, 0),
           ROCK_KITS, drums_share=.5),)),
    Family("busy", (
        _v("busy_four", 4, "4/4", (110, 125, 140),
           {"soft8": ({K: (0, 2.5), SS: (1, 3), CH: E4}, 1)},
           {"quarters": (tuple((t, .9, "r") for t in Q4), 3),
            "root_fifth": (((0, 1, "r"), (1, 1, "5"), (2, 1, "r"), (3, 1, "5")), 2),
            "halves": (((0, 2, "r"), (2, 2, "5")), 1)},
           {"arp8": (arp(.5, "updown"), 3), "arp16": (arp(.25, "up"), 1),
            "strum8": (strum(*grid(4, .5)), 2), "blocks8": (blocks(*((t, .4) for t in E4)), 2),
            "skip16": (blocks(*((t, .2) for t in every_beat(4, 0, .5, .75))), 1)},
           (.5, 1, .25), (0, 1, 4, 5, 16, 19, 21, 24, 25, 46), (32, 33, 34, 35),
           (40, 56, 65, 71, 73, 79, 0), (0, 40, 8), drums_share=.15),
        _v("busy_three", 3, "3/4", (110, 125, 140),
           {"soft_waltz": ({K: (0,), SS: (1, 2), CH: grid(3, .5)}, 1)},
           {"quarters": (((0, .9, "r"), (1, .9, "5"), (2, .9, "r")), 3),
            "one_three": (((0, 2, "r"), (2, 1, "5")), 1)},
           {"arp8": (arp(.5, "up"), 3), "strum8": (strum(*grid(3, .5)), 2),
            "blocks8": (blocks(*((t, .4) for t in grid(3, .5))), 1)},
           (.5, 1), (0, 4, 16, 21, 24, 25, 46), (32, 33, 0), (40, 65, 71, 73, 68),
           (0, 40, 32), drums_share=.15))),
    Family("brisk", (
        _v("brisk_four", 4, "4/4", (165, 195, 235),
           {"rock8": (BACKBEAT8, 3), "ride8": ({K: (0, 2), SN: (1, 3), RD: E4}, 1),
            "train": ({K: (0, 2), SN: every_beat(4, 0, .5)}, 1),
            "brushes": ({K: (0, 2), SN: E4, PH: (1, 3)}, 1)},
           {"one_three": ONE_THREE, "quarters": (tuple((t, .9, "r") for t in Q4), 2),
            "eighths": (tuple((t, .4, "r") for t in E4), 2)},
           {"power8": (blocks(*((t, .4) for t in E4)), 5), "strum8": (strum(*grid(4, .5)), 5),
            "arp8": (arp(.5, "updown"), 3), "quarter_chords": (blocks(*((t, .6) for t in Q4)), 2)},
           (1, .5, 2), DISTORTED + (0, 4, 16, 25, 27, 24, 89), (32, 33, 34, 35),
           VOICES + (40, 56, 65, 73), ROCK_KITS + JAZZ_KITS[:1], drums_share=.6, band_share=.3),
        _v("brisk_three", 3, "3/4", (165, 190, 230),
           {"waltz8": ({K: (0,), SN: (1, 2), CH: grid(3, .5)}, 2),
            "ride_waltz8": ({K: (0,), RD: grid(3, .5), PH: (1,)}, 1)},
           {"one": (((0, 1, "alt"),), 2), "quarters": (((0, .9, "r"), (1, .9, "5"), (2, .9, "r")), 2)},
           {"strum8": (strum(*grid(3, .5)), 4), "arp8": (arp(.5, "up"), 3),
            "quarter_chords": (blocks((0, .6), (1, .6), (2, .6)), 2)},
           (1, .5), (0, 4, 21, 23, 24, 25, 48), (32, 33, 58, 0), (40, 21, 73, 71, 68),
           (0, 32, 40), drums_share=.4))),
)
BY_NAME = {f.name: f for f in FAMILIES + TAIL_FAMILIES + MID_FAMILIES + PULSE_FAMILIES}
HELD_OUT = tuple(f.name for f in FAMILIES if f.held_out)
TRAINING = tuple(f.name for f in FAMILIES if not f.held_out)
# Share of validation songs from the held-out families; the rest are training families, so
# the table shows what an unseen soundfont costs apart from an unseen style.
VALID_HELD_OUT_SHARE = 0.5
# Voice-like leads that sing with vibrato.
VIBRATO_PROGRAMS = frozenset(VOICES + (40, 41, 65, 66, 68, 22, 80, 81))


def choose_family(rng, split):
    """A training family (by weight) for training and tuning songs; for validation songs a
    held-out family half the time, evenly."""
    if split == "valid" and rng.random() < VALID_HELD_OUT_SHARE:
        return BY_NAME[rng.choice(HELD_OUT)]
    names = list(TRAINING)
    return BY_NAME[rng.choices(names, weights=[BY_NAME[n].weight for n in names])[0]]


def choose_tail_family(rng):
    """A tempo-tail family by weight (any split: they hold no held-out style)."""
    return rng.choices(TAIL_FAMILIES, weights=[f.weight for f in TAIL_FAMILIES])[0]


def choose_pulse_family(rng):
    """A family of subdivided textures counted on the quarter, by weight."""
    return rng.choices(PULSE_FAMILIES, weights=[f.weight for f in PULSE_FAMILIES])[0]


def choose_mid_family(rng):
    """A family of the tail textures at middle tempi, by weight."""
    return rng.choices(MID_FAMILIES, weights=[f.weight for f in MID_FAMILIES])[0]
