// The seams the program fills at start-up: its file dialogs, texture packs,
// font, settings tabs, launcher, volume and renderer. The benchmarks of the
// whole program start from the same set (replacing only what they measure),
// so their UI starts as the user's does.
#pragma once

#include "qrv/startup.hpp"

namespace qrv {

// The UI's primary font file in the assets folder.
inline constexpr const char* primary_font_file = "InterVariable.ttf";

// Registers the primary font (the fonts step); without a registered primary
// font the UI does not start.
void register_fonts();

// Every seam as the program sets it (main.cpp).
StartupSeams program_seams();

} // namespace qrv
