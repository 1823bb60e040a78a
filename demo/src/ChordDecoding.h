#pragma once
// The chord decoding of a pre-processed chord-library instance, with or without the tracker's
// beats. A recording without beats (silence, beatless noise, or a tracker that failed) still has
// chords: they are decoded without a beat grid instead of failing the analysis.

#include <vector>

#include "Veska.h"
#include "VeskaGlobals.h"

/// Chord changes on the beats and halfway between them; anywhere when beats is empty or the chord
/// library refuses it. The library's code of the decoding run last.
tervan::Veska::ErrorCode decodeChords(tervan::Veska& veska, const std::vector<VeskaGlobals::Beat>& beats);
