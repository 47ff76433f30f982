// The types of glyph buttons: where a button's glyph stands beside its
// caption, and the states a button is painted in.
#pragma once
#include "typinfo.h"

ORVO_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)

// A fixed underlying type, so that button classes may add states of their
// own after these.
enum TButtonState : int { bsUp, bsDisabled, bsDown, bsExclusive };
ORVO_ENUM_INFO(TButtonState, bsUp, bsDisabled, bsDown, bsExclusive)
