"""The General MIDI soundfonts each split renders with, and which presets each one holds."""
import functools
import re
import struct

# Debian package -> installed path (dpkg -L). MuseScore_General.sf3 is an alternatives link to
# the _Full file; the real path is used so a changed alternative cannot swap the sound.
SOUNDFONT_PATHS = {
    "FluidR3_GM": "/usr/share/sounds/sf2/FluidR3_GM.sf2",            # fluid-soundfont-gm
    "FluidR3Mono_GM": "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3",    # fluidr3mono-gm-soundfont
    "TimGM6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2",                # timgm6mb-soundfont
    # musescore-general-soundfont
    "MuseScore_General": "/usr/share/sounds/sf3/MuseScore_General_Full.sf3",
}

# The validation soundfont is never heard in training.
SPLIT_SOUNDFONTS = {
    "train": ("FluidR3_GM", "FluidR3Mono_GM", "TimGM6mb"),
    "valid": ("MuseScore_General",),
}

DRUM_BANK = 128
_PHDR_RECORD = struct.Struct("<20sHHHIII")


def soundfont_path(name):
    return SOUNDFONT_PATHS[name]


@functools.lru_cache(maxsize=None)
def presets(path):
    """Set of (bank, program) pairs the soundfont file at `path` defines.

    Reads the RIFF 'pdta/phdr' chunk, which sf2 and sf3 files share; the last record is the
    terminal 'EOP' entry and is skipped.
    """
    with open(path, "rb") as f:
        riff, _, form = struct.unpack("<4sI4s", f.read(12))
        if riff != b"RIFF" or form != b"sfbk":
            raise ValueError(f"{path}: not a soundfont")
        while True:
            head = f.read(8)
            if len(head) < 8:
                raise ValueError(f"{path}: no preset headers")
            kind, size = struct.unpack("<4sI", head)
            body = f.tell()
            if kind == b"LIST" and f.read(4) == b"pdta":
                return _read_phdr(f, size - 4)
            _skip(f, body + size)


def _skip(f, end):
    """Seeks to the chunk after one ending at `end`: RIFF pads odd sizes to even, but some
    sf3 writers do not, so the pad byte is taken only when a chunk id follows it."""
    if end & 1:
        f.seek(end + 1)
        if not re.fullmatch(rb"[A-Za-z ]{4}", f.read(4)):
            f.seek(end)
            return
    f.seek(end + (end & 1))


def _read_phdr(f, size):
    end = f.tell() + size
    while f.tell() < end:
        kind, chunk_size = struct.unpack("<4sI", f.read(8))
        if kind != b"phdr":
            _skip(f, f.tell() + chunk_size)
            continue
        data = f.read(chunk_size)
        found = set()
        for i in range(chunk_size // _PHDR_RECORD.size - 1):
            _, program, bank, *_ = _PHDR_RECORD.unpack_from(data, i * _PHDR_RECORD.size)
            found.add((bank, program))
        return frozenset(found)
    raise ValueError("no phdr chunk")
