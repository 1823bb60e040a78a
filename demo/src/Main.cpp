// The demo's entry point.

#include "veskaDemoApplication.h"

START_JUCE_APPLICATION(veskaDemoApplication)
