// The renderer's developer overlay is the tools' inspector with the game
// editor in it.
#include "lumir/lumir_game_editor.h"
#include "qrv/lumir_context.hpp"

namespace qrv {

Lumir::DeveloperOverlayFactory inspector_overlay_factory() { return Lumir::gameEditorOverlayFactory(); }

} // namespace qrv
