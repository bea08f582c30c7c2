/*
 * Caches the textures made through each render interface: images by source, loaded on first Fetch,
 * and glyph pages by font engine, face and interface, generated on first request. Textures that
 * may still be in use go through DeferRelease and are freed by the next BeginFrame for their
 * interface, while ReleaseTexture and ReleaseTextures free at once. Both ways raise texture_epoch,
 * so holders of a handle can notice that it may be gone.
 */
#include <zrml/Core.h>
#include <zrml/Textures.h>

#include "Internal.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace Rml {

namespace {

struct ImageEntry {
  TextureInfo info;
  bool loaded = false;
};

// pages and failed are resized and cleared together, so one page index is valid in both.
struct AtlasEntry {
  int version = 0;
  std::vector<TextureHandle> pages;  // 0: not generated yet
  std::vector<bool> failed;
};

struct TextureState {
  std::map<std::pair<RenderInterface*, String>, ImageEntry> images;
  std::map<RenderInterface*, std::vector<TextureHandle>> deferred;
  std::map<std::tuple<FontEngineInterface*, FontFaceHandle, RenderInterface*>, AtlasEntry> atlas;
};

TextureState& State() {
  static TextureState s;
  return s;
}

// BeginFrame does not raise it, because DeferRelease already did when the handle was queued. It is
// unsigned and may wrap, so compare it for equality, not order.
unsigned texture_epoch = 0;

// The result can still be null when no default interface is set, which is why callers test it
// again.
RenderInterface* Or(RenderInterface* render_interface) {
  return render_interface ? render_interface : GetRenderInterface();
}

}  // namespace

// Also forgets a failed load, so the next Fetch of that source tries again.
void ReleaseTexture(const String& source, RenderInterface* render_interface) {
  Detail::CheckThread("ReleaseTexture");
  RenderInterface* ri = Or(render_interface);
  auto& images = State().images;
  auto it = images.find({ri, source});
  if (it == images.end()) return;
  if (ri && it->second.loaded) ri->ReleaseTexture(it->second.info.handle);
  images.erase(it);
  ++texture_epoch;
}

void ReleaseTextures(RenderInterface* render_interface) {
  ++texture_epoch;
  RenderInterface* ri = Or(render_interface);
  auto& images = State().images;
  for (auto it = images.begin(); it != images.end();) {
    if (it->first.first != ri) {
      ++it;
      continue;
    }
    if (ri && it->second.loaded) ri->ReleaseTexture(it->second.info.handle);
    it = images.erase(it);
  }
  if (!ri) return;
  auto& atlas = State().atlas;
  for (auto it = atlas.begin(); it != atlas.end();) {
    if (std::get<2>(it->first) != ri) {
      ++it;
      continue;
    }
    for (TextureHandle h : it->second.pages)
      if (h != 0) ri->ReleaseTexture(h);
    it = atlas.erase(it);
  }
  // Flushes the queue as well, so nothing deferred for this interface is left behind.
  TextureDatabase::BeginFrame(ri);
}

namespace TextureDatabase {

String ResolveSource(const String& source, const String& document_path) {
  if (source.empty() || source.front() == '?' || source.front() == '/') return source;
  String joined;
  if (SystemInterface* system = GetSystemInterface())
    system->JoinPath(joined, document_path, source);
  else
    SystemInterface().JoinPath(joined, document_path, source);
  return joined;
}

TextureInfo Fetch(const String& resolved_source, RenderInterface* render_interface) {
  if (!render_interface || resolved_source.empty()) return {};
  // The entry is made before loading, so a failed image is tried and warned about once and then
  // keeps answering with an empty TextureInfo.
  auto [it, inserted] = State().images.try_emplace({render_interface, resolved_source});
  ImageEntry& entry = it->second;
  if (inserted) {
    TextureHandle handle = 0;
    Vector2i dimensions;
    if (render_interface->LoadTexture(handle, dimensions, resolved_source)) {
      entry.loaded = true;
      entry.info = {handle, dimensions};
    } else {
      Log::Message(Log::LT_WARNING, "Image \"%s\" could not be loaded", resolved_source.c_str());
    }
  }
  return entry.info;
}

void BeginFrame(RenderInterface* render_interface) {
  auto& deferred = State().deferred;
  auto it = deferred.find(render_interface);
  if (it == deferred.end()) return;
  // The list is detached before the release calls, so a handle deferred during them starts a new
  // list for the next frame.
  std::vector<TextureHandle> handles = std::move(it->second);
  deferred.erase(it);
  for (TextureHandle h : handles) render_interface->ReleaseTexture(h);
}

void DeferRelease(TextureHandle texture, RenderInterface* render_interface) {
  if (render_interface && texture != 0) State().deferred[render_interface].push_back(texture);
  ++texture_epoch;
}

}  // namespace TextureDatabase

namespace GlyphAtlas {

// Returns the texture of one page, generating it on demand. A changed font version retires all the
// old pages first, so pages of two versions never mix in one entry.
bool GetPageTexture(FontEngineInterface* font_engine, FontFaceHandle handle, int page,
                    RenderInterface* render_interface, TextureHandle& texture) {
  if (!font_engine || !render_interface || handle == 0 || page < 0) return false;
  AtlasEntry& entry = State().atlas[{font_engine, handle, render_interface}];
  const int version = font_engine->GetVersion(handle);
  if (version != entry.version) {
    for (TextureHandle old : entry.pages) TextureDatabase::DeferRelease(old, render_interface);
    entry.pages.clear();
    entry.failed.clear();
    entry.version = version;
  }
  if (page >= font_engine->GetNumTexturePages(handle)) return false;
  // Asking for page 2 first creates slots 0 to 2; the lower ones stay 0 until they are requested.
  if (size_t(page) >= entry.pages.size()) {
    entry.pages.resize(size_t(page) + 1, 0);
    entry.failed.resize(size_t(page) + 1, false);
  }
  if (entry.pages[size_t(page)] == 0 && !entry.failed[size_t(page)]) {
    FontTexturePage pixels = font_engine->GetTexturePage(handle, page);
    TextureHandle generated = 0;
    if (pixels.data && pixels.dimensions.x > 0 && pixels.dimensions.y > 0 &&
        render_interface->GenerateTexture(generated, pixels.data, pixels.dimensions) && generated != 0)
      entry.pages[size_t(page)] = generated;
    else
      entry.failed[size_t(page)] = true;
  }
  texture = entry.pages[size_t(page)];
  return texture != 0;
}

// The handles are only queued here, so their release still needs a BeginFrame for each interface.
void Clear() {
  ++texture_epoch;
  for (auto& [key, entry] : State().atlas)
    for (TextureHandle h : entry.pages) TextureDatabase::DeferRelease(h, std::get<2>(key));
  State().atlas.clear();
}

}  // namespace GlyphAtlas

namespace Detail {
unsigned TextureEpoch() { return texture_epoch; }

void ReleaseAllTextures() {
  // Collected up front because ReleaseTextures erases from the very maps being walked. An
  // interface can appear in several of them, hence the removal of duplicates.
  std::vector<RenderInterface*> interfaces;
  for (auto& [key, entry] : State().images) interfaces.push_back(key.first);
  for (auto& [key, entry] : State().atlas) interfaces.push_back(std::get<2>(key));
  for (auto& [ri, handles] : State().deferred) interfaces.push_back(ri);
  std::sort(interfaces.begin(), interfaces.end());
  interfaces.erase(std::unique(interfaces.begin(), interfaces.end()), interfaces.end());
  for (RenderInterface* ri : interfaces)
    if (ri) ReleaseTextures(ri);
  Svg::ClearFiles();
}
}  // namespace Detail

}  // namespace Rml
