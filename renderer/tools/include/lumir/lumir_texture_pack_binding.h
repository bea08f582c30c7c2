// The developer window's texture-pack controls over the renderer's texture
// cache: the Textures tab's pack list, defaults and pack loading, and the
// debugger's "Replace", shift and operation controls.
#pragma once

#include "lumir/lumir_debugger_views.h"
#include "lumir/lumir_game_editor.h"

namespace Lumir {

class TextureCache;

// The tab's two-value shift and three-value operation against the cache's
// enumerations, which add Auto: an Auto default reads as the database's own
// default (Half, Stream), since the tab cannot show it.
ReplacementShift toReplacementShift(TexturePackControls::Shift shift);
TexturePackControls::Shift toControlShift(ReplacementShift shift);
ReplacementOperation toReplacementOperation(TexturePackControls::Operation operation);
TexturePackControls::Operation toControlOperation(ReplacementOperation operation);

// Stateless apart from the cache; every call takes the cache's locks itself,
// so it may be made from the display-list thread during a frame.
class TexturePackBinding final : public TexturePackControls, public DebuggerTexturePacks {
public:
    explicit TexturePackBinding(TextureCache &cache) : cache_(cache) {}

    std::vector<std::filesystem::path> loadedPacks() const override;
    bool databaseEditable() const override;
    Shift defaultShift() const override;
    Operation defaultOperation() const override;
    void setDefaultShift(Shift shift) override;
    void setDefaultOperation(Operation operation) override;
    void loadPack(const std::filesystem::path &path) override;
    void loadPacks(const std::vector<std::filesystem::path> &paths) override;
    void saveDatabase() override;
    void removeUnusedEntries() override;
    void unloadPacks() override;
    PoolStats poolStats() const override;
    double averageStreamLoadMicroseconds() const override;

    bool replacementsEditable() override;
    uint32_t databaseHashVersion() override;
    std::filesystem::path packDirectory() override;
    std::optional<Replacement> findReplacement(uint64_t hash) override;
    void addReplacement(uint64_t hash, const std::string &relativePath, ReplacementShift shift) override;
    void setReplacementShift(uint64_t hash, ReplacementShift shift) override;
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation) override;

private:
    TextureCache &cache_;
};

} // namespace Lumir
