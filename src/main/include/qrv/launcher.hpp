// The port's launcher page: the default option list over a drawing of the
// ring (assets/launcher/background.svg), and the game's thumbnail
// (assets/launcher/thumbnail.png) that the game-mode menu shows.
#pragma once

#include <cstdint>
#include <span>

namespace zarnetui {
class LauncherMenu;
}

namespace qrv {

// Registers build_launcher as the launcher's init callback (start-up, when
// the game does not boot by itself).
void register_launcher();
// The background picture, then the default option list for the port's game.
void build_launcher(zarnetui::LauncherMenu* menu);
// The encoded thumbnail, read from the assets once; empty (with a line on
// standard error) when it cannot be read. Lives as long as the program.
std::span<const uint8_t> game_thumbnail();

} // namespace qrv
