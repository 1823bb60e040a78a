"""General MIDI programs per role, the comping style each family plays, and drum kits."""
from dataclasses import dataclass

# Harmony (comping) programs by family. Distorted guitars and sweeping or pitch-gliding pads
# are left out: their partials or glides blur the chord the label names.
HARMONY_FAMILIES = {
    "piano": (0, 1, 2, 3, 4, 5, 6, 7),
    "mallets": (11, 12),
    "organ": (16, 17, 18, 19, 20, 21),
    "guitar": (24, 25, 26, 27, 28),
    "strings": (44, 45, 46, 48, 49, 50, 51),
    "choir": (52, 53),
    "brass": (60, 61, 62, 63),
    "pad": (88, 89, 90, 91, 94),
}
HARMONY_FAMILY_WEIGHTS = {
    "piano": 6, "mallets": 1, "organ": 3, "guitar": 6, "strings": 3, "choir": 1,
    "brass": 2, "pad": 3,
}
# How each family comps: block chords in a rhythm, held chords, arpeggios, strums.
FAMILY_STYLES = {
    "piano": {"block": 4, "arpeggio": 3, "held": 2},
    "mallets": {"block": 2, "arpeggio": 3},
    "organ": {"held": 3, "block": 2},
    "guitar": {"strum": 5, "arpeggio": 3, "block": 1},
    "strings": {"held": 4, "block": 1, "arpeggio": 1},
    "choir": {"held": 1},
    "brass": {"block": 2, "held": 2},
    "pad": {"held": 1},
}

# Programs that replace a family for some members: harp and pizzicato pluck, so they
# arpeggiate or play blocks rather than hold.
PLUCKED_PROGRAMS = {45: "arpeggio", 46: "arpeggio"}

BASS_PROGRAMS = (32, 33, 34, 35, 36, 37, 38, 39, 42, 43, 58, 0)
MELODY_PROGRAMS = (0, 11, 22, 40, 41, 56, 57, 64, 65, 66, 68, 71, 72, 73, 74, 75, 79, 80, 81)

# GM drum kits present in every soundfont used: standard, room, power, electronic, TR-808,
# jazz, brush.
DRUM_KITS = (0, 8, 16, 24, 25, 32, 40)

# GM percussion keys.
KICK, SIDE_STICK, SNARE, CLAP, CLOSED_HAT, PEDAL_HAT, OPEN_HAT = 36, 37, 38, 39, 42, 44, 46
CRASH, RIDE, TAMBOURINE, COWBELL, CABASA, MARACAS, SHAKER = 49, 51, 54, 56, 69, 70, 82
LOW_TOM, MID_TOM, HIGH_TOM = 45, 47, 50
GM_PROGRAM_NAMES = (
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel",
    "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ",
    "Accordion", "Harmonica", "Tango Accordion", "Acoustic Guitar (nylon)",
    "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello",
    "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit", "Trumpet", "Trombone", "Tuba",
    "Muted Trumpet", "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon",
    "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi",
    "Whistle", "Ocarina", "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)",
    "Lead 4 (chiff)", "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)",
    "Lead 8 (bass + lead)", "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)",
    "Pad 4 (choir)", "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
)
DRUM_KIT_NAMES = {0: "Standard", 8: "Room", 16: "Power", 24: "Electronic", 25: "TR-808",
                  32: "Jazz", 40: "Brush"}


@dataclass(frozen=True)
class Part:
    """One instrument of a song: its MIDI channel, program and bank, and its role."""
    role: str
    channel: int
    program: int
    bank: int = 0

    @property
    def name(self):
        if self.bank == 128:
            return f"{DRUM_KIT_NAMES.get(self.program, self.program)} Kit"
        return GM_PROGRAM_NAMES[self.program] if self.program < len(GM_PROGRAM_NAMES) \
            else f"Program {self.program}"


def weighted_choice(rng, table):
    keys = list(table)
    return rng.choices(keys, weights=[table[k] for k in keys])[0]


def choose_available(rng, programs, available, bank=0):
    """A program of `programs` that the soundfont holds (`available`: (bank, program) pairs)."""
    usable = [p for p in programs if (bank, p) in available]
    if not usable:
        raise ValueError("the soundfont holds none of the programs")
    return rng.choice(usable)
