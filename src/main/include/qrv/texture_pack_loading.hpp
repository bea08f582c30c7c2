// Where the texture-pack actions end: the texture cache's pack loading as
// the actions' loader, and texture packs registered as mod contents (the
// content type and the ".lmz" container) so that packs shipped as mods load
// like folder packs.
#pragma once

#include "qrv/texture_pack_actions.hpp"
#include "zarnet/mods.hpp"

namespace Lumir {
class TextureCache;
}

namespace qrv {

// Hands each rebuilt pack list to the texture cache as it comes (the last
// pack of the list wins where two replace one texture).
class TextureCachePackLoader final : public TexturePackLoader {
public:
    explicit TextureCachePackLoader(Lumir::TextureCache& cache) : cache_(cache) {}
    void load_replacement_directories(const std::vector<Lumir::ReplacementDirectory>& directories) override;
    void clear_replacement_directories() override;

private:
    Lumir::TextureCache& cache_;
};

// Registers the texture-pack content type and the ".lmz" container (a zip
// archive holding a pack, with or without "mod.json") with `context`;
// returns the content type's id.
zarnet::mods::ModContentTypeId register_texture_packs(zarnet::mods::ModContext& context);
// The start-up seam: the same with the runtime's mod context.
void register_texture_packs();

} // namespace qrv
