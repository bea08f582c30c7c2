// Routines of the resident engine and of the pre-match scene that the
// front-end overlay's pick tables and flow already call but that are not
// written yet, kept apart from src/pending.cpp (same rule: one GAME_PENDING
// line per routine, in address order; translating a routine deletes its
// line here).
#include "game_code/game_functions.h"

