#pragma once
// The whole music theory model (subsystem 2, Parts 2.101 to 2.109), namespace tervan::MusicTheory.

#include "MusicTheory/Chord.h"
#include "MusicTheory/Clef.h"
#include "MusicTheory/Exceptions.h"
#include "MusicTheory/Interval.h"
#include "MusicTheory/Key.h"
#include "MusicTheory/Pitch.h"
#include "MusicTheory/PitchClass.h"
#include "MusicTheory/Scale.h"
#include "MusicTheory/ScaleDegree.h"
