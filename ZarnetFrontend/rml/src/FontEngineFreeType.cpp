/*
 * Loads fonts through FreeType, chooses faces for a requested family, style and weight, and turns
 * text into widths or textured quads. Loading makes one or more faces per font; a request for a
 * family and size then gets a numbered handle with a chain of faces to search. Walking a string
 * resolves each code point in that chain and, when drawing, renders missing glyphs into the
 * handle's texture pages. Faces and handles live as long as the engine, so pointers and numbers
 * stay valid. The free functions at the end forward to one current engine.
 */
#include <zrml/Core.h>
#include <zrml/FontEngineFreeType.h>

#include "Internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace Rml {

namespace {

// Packs four letters with the first in the highest byte, as FreeType writes table and axis tags:
// 'wght' becomes 0x77676874.
constexpr FT_ULong Tag(char a, char b, char c, char d) {
  return (FT_ULong(a) << 24) | (FT_ULong(b) << 16) | (FT_ULong(c) << 8) | FT_ULong(d);
}

// Drops the directory, with either slash, and the last extension: "fonts/Sans.Bold.ttf" gives
// "Sans.Bold". A name whose only dot comes first is kept whole.
String FileStem(const String& path) {
  auto slash = path.find_last_of("/\\");
  String name = slash == String::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  return dot == String::npos || dot == 0 ? name : name.substr(0, dot);
}

// Whether `want` prefers `a` over `b` at equal distance.
bool CloserWeight(int want, int a, int b) {
  // The smaller distance wins. At equal distance, 500 and above prefer the heavier and lighter
  // requests the lighter: 500 between 400 and 600 takes 600, 450 between 400 and 500 takes 400.
  int da = std::abs(a - want), db = std::abs(b - want);
  if (da != db) return da < db;
  return want >= 500 ? a > b : a < b;
}

}  // namespace

struct FontEngineFreeType::Impl {
  struct Face {
    FT_Face ft = nullptr;
    // FreeType reads from this memory without copying it, so the bytes must live as long as the
    // face does.
    SharedPtr<std::vector<byte>> data;  // the file's bytes, shared by its instances
    String family;                      // lower-cased
    String alias;                       // lower-cased file stem, may be empty
    Style::FontStyle style = Style::FontStyle::Normal;
    int weight = 400;
    int file = 0;  // load order of the file
    bool fallback = false;
    // The size last set on ft. Handles of different sizes share a face, so call SetSize before
    // loading a glyph from it.
    int current_size = 0;
  };

  struct Glyph {
    // Finding a glyph and drawing it are separate steps, so measuring text needs no bitmap. Both
    // flags are also set after a failure, which keeps it from being tried again.
    bool resolved = false;
    bool drawable = false;  // has a face that maps it
    bool rasterised = false;
    bool replacement = false;  // drawn as U+FFFD
    int face = 0;  // index in the handle's chain
    FT_UInt index = 0;
    float advance = 0;
    // Bitmap placement and atlas rectangle (empty for blank glyphs).
    int left = 0, top = 0, width = 0, height = 0;
    // Page -1 means there is no bitmap to draw; the glyph still advances the pen.
    int page = -1, x = 0, y = 0;
  };

  struct Page {
    std::vector<byte> rgba;
    // Glyphs are packed in rows called shelves: cursor_x is the used width of the current shelf,
    // shelf_y its top and shelf_height its tallest glyph so far, spacing included.
    int cursor_x = 0, shelf_y = 0, shelf_height = 0;
  };

  struct Handle {
    int size = 0;
    std::vector<Face*> chain;  // chosen face, then the fallback faces
    FontMetrics metrics;
    std::unordered_map<char32_t, Glyph> glyphs;
    std::vector<Page> pages;
    // Goes up when a bitmap is added or when cached glyphs are dropped for a new fallback face, so
    // a caller can tell that earlier quads or textures are out of date.
    int version = 0;
  };

  FT_Library library = nullptr;
  // Held through pointers, so the Face addresses in chains and in handle_index survive growth of
  // this vector.
  std::vector<std::unique_ptr<Face>> faces;
  int files = 0;
  std::vector<std::unique_ptr<Handle>> handles;
  std::map<std::pair<Face*, int>, FontFaceHandle> handle_index;
  FontMetrics empty_metrics;

  Impl() {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      Log::Message(Log::LT_ERROR, "FreeType could not be initialised; no text will be drawn");
    }
  }
  ~Impl() {
    // Faces must be released before the library they were opened from.
    for (auto& f : faces) FT_Done_Face(f->ft);
    if (library) FT_Done_FreeType(library);
  }

  Handle* Get(FontFaceHandle h) {
    // Handles are the index plus one, so 0 can mean none; unknown numbers give null as well.
    if (h == 0 || h > handles.size()) return nullptr;
    return handles[h - 1].get();
  }

  bool Load(SharedPtr<std::vector<byte>> data, const String& name, const String& family_override, bool has_style,
            Style::FontStyle style_override, Style::FontWeight weight, bool fallback) {
    if (!library) return false;
    FT_Face first = nullptr;
    if (FT_New_Memory_Face(library, data->data(), static_cast<FT_Long>(data->size()), 0, &first) != 0) {
      Log::Message(Log::LT_ERROR, "Font \"%s\" is not a font file FreeType can read", name.c_str());
      return false;
    }
    const int file = files++;
    // A font loaded without a family name can also be asked for by its file name.
    const String alias = family_override.empty() ? Detail::ToLower(FileStem(name)) : String();
    auto add = [&](FT_Face ft, Style::FontStyle style, int w) {
      auto face = std::make_unique<Face>();
      face->ft = ft;
      face->data = data;
      face->family = Detail::ToLower(family_override.empty() ? String(ft->family_name ? ft->family_name : "")
                                                            : family_override);
      face->alias = alias == face->family ? String() : alias;
      face->style = has_style ? style_override : style;
      face->weight = w;
      face->file = file;
      face->fallback = fallback;
      faces.push_back(std::move(face));
    };

    // 0 leaves the weight to the font itself; another value restricts the named instances or
    // labels the single face.
    const int wanted = static_cast<int>(weight);
    // For a variable font, FreeType keeps the number of named instances in the upper 16 bits of
    // style_flags.
    const FT_Long instances = first->style_flags >> 16;
    FT_MM_Var* mm = nullptr;
    if (FT_HAS_MULTIPLE_MASTERS(first) && instances > 0 && FT_Get_MM_Var(first, &mm) == 0) {
      int weight_axis = -1, italic_axis = -1, slant_axis = -1;
      for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        if (mm->axis[a].tag == Tag('w', 'g', 'h', 't')) weight_axis = int(a);
        if (mm->axis[a].tag == Tag('i', 't', 'a', 'l')) italic_axis = int(a);
        if (mm->axis[a].tag == Tag('s', 'l', 'n', 't')) slant_axis = int(a);
      }
      int added = 0;
      for (FT_UInt i = 0; i < mm->num_namedstyles; ++i) {
        const FT_Fixed* coords = mm->namedstyle[i].coords;
        // Axis values are 16.16 fixed point, so 700 is stored as 700 * 65536. An italic axis of at
        // least 1.0 or a slant other than 0 makes the instance italic.
        int w = weight_axis >= 0 ? int(std::lround(coords[weight_axis] / 65536.0)) : 400;
        bool italic = (italic_axis >= 0 && coords[italic_axis] >= 65536) ||
                      (slant_axis >= 0 && coords[slant_axis] != 0);
        if (wanted != 0 && w != wanted) continue;
        FT_Face instance = nullptr;
        // The upper 16 bits of the face index select a named instance, counted from 1, and the
        // lower ones the face in the file. Each instance is opened as a separate FT_Face on the
        // same bytes.
        if (FT_New_Memory_Face(library, data->data(), static_cast<FT_Long>(data->size()),
                               static_cast<FT_Long>((i + 1) << 16), &instance) != 0)
          continue;
        add(instance, italic ? Style::FontStyle::Italic : Style::FontStyle::Normal, w);
        ++added;
      }
      FT_Done_MM_Var(library, mm);
      // The instances take the place of the plain face, which is closed. If none was added, for
      // example because no instance has the wanted weight, the plain face is used below.
      if (added > 0) {
        FT_Done_Face(first);
        return true;
      }
    }

    int w = wanted;
    if (w == 0) {
      // The OS/2 table gives the weight when its value is from 1 to 1000; otherwise the bold flag
      // decides between 700 and 400.
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(first, FT_SFNT_OS2));
      if (os2 && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
        w = os2->usWeightClass;
      else
        w = (first->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    }
    // From here the faces list owns the FT_Face, and ~Impl closes it.
    add(first, (first->style_flags & FT_STYLE_FLAG_ITALIC) ? Style::FontStyle::Italic : Style::FontStyle::Normal, w);
    return true;
  }

  // The best face of `candidates` for style and weight, or null.
  static Face* Choose(const std::vector<Face*>& candidates, Style::FontStyle style, int weight) {
    Face* best = nullptr;
    for (Face* f : candidates) {
      if (!best) { best = f; continue; }
      // Style comes before weight: for italic 700, an italic 400 beats an upright 700. On a full
      // tie the face loaded earlier stays, and if no face has the style the weight alone decides.
      bool f_style = f->style == style, b_style = best->style == style;
      if (f_style != b_style) {
        if (f_style) best = f;
        continue;
      }
      if (f->weight != best->weight && CloserWeight(weight, f->weight, best->weight)) best = f;
    }
    return best;
  }

  FontFaceHandle HandleFor(const String& family, Style::FontStyle style, int weight, int size) {
    const String key = Detail::ToLower(family);
    std::vector<Face*> matching;
    for (auto& f : faces)
      if (f->family == key || (!f->alias.empty() && f->alias == key)) matching.push_back(f.get());
    // With no weight requested, 400 is used.
    if (weight == 0) weight = 400;
    Face* face = Choose(matching, style, weight);
    if (!face) return 0;
    size = std::max(size, 1);
    // Keyed by the chosen face and not by the request, so two weights that end at the same face
    // share one handle and its pages.
    auto found = handle_index.find({face, size});
    if (found != handle_index.end()) return found->second;

    auto h = std::make_unique<Handle>();
    h->size = size;
    h->chain.push_back(face);
    // One face per fallback file: the instance nearest the requested style and weight.
    std::map<int, std::vector<Face*>> fallback_files;
    for (auto& f : faces)
      if (f->fallback && f.get() != face) fallback_files[f->file].push_back(f.get());
    for (auto& [file, list] : fallback_files)
      if (file != face->file || !face->fallback) h->chain.push_back(Choose(list, style, weight));
    ComputeMetrics(*h);
    handles.push_back(std::move(h));
    // Taken after the push, so it is the index plus one, as Get expects.
    FontFaceHandle id = handles.size();
    handle_index[{face, size}] = id;
    return id;
  }

  static void SetSize(Face& f, int size) {
    // Many calls ask for the size already set, and this spares FreeType the work.
    if (f.current_size == size) return;
    if (FT_Set_Pixel_Sizes(f.ft, 0, static_cast<FT_UInt>(size)) == 0) {
      f.current_size = size;
    } else if (f.ft->num_fixed_sizes > 0) {
      // Bitmap-only face: the nearest strike.
      FT_Select_Size(f.ft, 0);
      f.current_size = size;
    }
  }

  void ComputeMetrics(Handle& h) {
    Face& f = *h.chain.front();
    SetSize(f, h.size);
    FontMetrics& m = h.metrics;
    m.size = h.size;
    const float scale = f.ft->units_per_EM ? float(h.size) / float(f.ft->units_per_EM) : 0.f;
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_HHEA));
    if (hhea && scale > 0) {
      // The table holds font units, with the descender negative, so its sign is turned. At size 20
      // and 1000 units per em, an ascender of 900 gives 18 and a descender of -200 gives 4.
      m.ascent = hhea->Ascender * scale;
      m.descent = -hhea->Descender * scale;
      m.line_gap = hhea->Line_Gap * scale;
    } else if (f.ft->size) {
      // FreeType's own metrics are in 1/64 pixel. The gap is what the line height leaves after
      // ascent and descent, but not below 0.
      m.ascent = f.ft->size->metrics.ascender / 64.f;
      m.descent = -f.ft->size->metrics.descender / 64.f;
      m.line_gap = std::max(0.f, f.ft->size->metrics.height / 64.f - m.ascent - m.descent);
    }
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2));
    // The field exists only from version 2 of the table. Without it the letter x is measured, and
    // if that fails half the ascent is used.
    if (os2 && os2->version >= 2 && os2->sxHeight > 0 && scale > 0) {
      m.x_height = os2->sxHeight * scale;
    } else {
      FT_UInt x = FT_Get_Char_Index(f.ft, 'x');
      if (x && FT_Load_Glyph(f.ft, x, FT_LOAD_TARGET_LIGHT) == 0)
        m.x_height = f.ft->glyph->metrics.horiBearingY / 64.f;
      else
        m.x_height = m.ascent * 0.5f;
    }
  }

  // Handles made before the last-loaded fallback file take it too, and look
  // again for the code points they could not draw.
  void ExtendHandles() {
    // Takes the highest load number, so call this straight after a successful Load, before another
    // file is loaded.
    const int file = files - 1;
    std::vector<Face*> list;
    for (auto& f : faces)
      if (f->file == file) list.push_back(f.get());
    if (list.empty()) return;
    for (auto& h : handles) {
      const Face* own = h->chain.front();
      if (own->file == file) continue;
      h->chain.push_back(Choose(list, own->style, own->weight));
      bool changed = false;
      for (auto it = h->glyphs.begin(); it != h->glyphs.end();) {
        // Drops only glyphs that were missing or drawn as the replacement, so that Resolve
        // searches the longer chain. Glyphs already found keep their face, whose index is
        // unchanged because the chain grows at the end.
        if (!it->second.drawable || it->second.replacement) {
          it = h->glyphs.erase(it);
          changed = true;
        } else {
          ++it;
        }
      }
      if (changed) ++h->version;
    }
  }

  // Finds the face in the chain that maps the code point and its advance.
  Glyph& Resolve(Handle& h, char32_t cp) {
    Glyph& g = h.glyphs[cp];
    if (g.resolved) return g;
    // Set before the search, so a code point found nowhere is remembered too.
    g.resolved = true;
    // The whole chain is tried for the code point itself before any face is asked for U+FFFD.
    // Glyph index 0 is FreeType's answer for a character the face does not map.
    for (char32_t want : {cp, char32_t(0xFFFD)}) {
      for (size_t i = 0; i < h.chain.size(); ++i) {
        FT_UInt index = FT_Get_Char_Index(h.chain[i]->ft, want);
        if (index == 0) continue;
        Face& f = *h.chain[i];
        SetSize(f, h.size);
        if (FT_Load_Glyph(f.ft, index, FT_LOAD_TARGET_LIGHT) != 0) continue;
        g.drawable = true;
        g.replacement = want != cp;
        g.face = int(i);
        g.index = index;
        // The advance is in 1/64 pixel: 640 means 10 pixels.
        g.advance = f.ft->glyph->advance.x / 64.f;
        return g;
      }
    }
    return g;  // in no face, nor is U+FFFD: skipped with zero advance
  }

  bool Place(Handle& h, int w, int hgt, int& page, int& x, int& y) {
    // Each glyph takes one more pixel across and down than its bitmap. One too large for a whole
    // page gets no place and is not drawn.
    if (w + 1 > kPageSize || hgt + 1 > kPageSize) return false;
    // The first try uses the newest page; if the glyph does not fit, a fresh page is added and the
    // second try uses that. Older pages are not searched again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!h.pages.empty()) {
        Page& p = h.pages.back();
        // The shelf is full, so the next one starts below its tallest glyph.
        if (p.cursor_x + w + 1 > kPageSize) {
          p.shelf_y += p.shelf_height;
          p.cursor_x = 0;
          p.shelf_height = 0;
        }
        if (p.shelf_y + hgt + 1 <= kPageSize) {
          page = int(h.pages.size()) - 1;
          // The free pixel comes before the glyph. On an empty page a 10 x 12 glyph goes to (1, 1)
          // and leaves cursor_x at 11, so the next one starts at 12 with column 11 clear between
          // them.
          x = p.cursor_x + 1;
          y = p.shelf_y + 1;
          p.cursor_x += w + 1;
          p.shelf_height = std::max(p.shelf_height, hgt + 1);
          return true;
        }
      }
      Page fresh;
      fresh.rgba.assign(size_t(kPageSize) * kPageSize * 4, 0);
      // Pages are white with alpha 0. Rasterise writes alpha only, so the text colour comes from
      // the quad.
      for (size_t i = 0; i < fresh.rgba.size(); i += 4) fresh.rgba[i] = fresh.rgba[i + 1] = fresh.rgba[i + 2] = 255;
      h.pages.push_back(std::move(fresh));
    }
    return false;
  }

  void Rasterise(Handle& h, Glyph& g) {
    g.rasterised = true;
    Face& f = *h.chain[size_t(g.face)];
    // Another handle may have used this face at a different size since Resolve.
    SetSize(f, h.size);
    if (FT_Load_Glyph(f.ft, g.index, FT_LOAD_TARGET_LIGHT) != 0) return;
    if (FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_LIGHT) != 0) return;
    const FT_Bitmap& bm = f.ft->glyph->bitmap;
    // Blank glyphs such as the space stop here and keep page -1.
    if (bm.width == 0 || bm.rows == 0) return;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return;
    int page = 0, x = 0, y = 0;
    if (!Place(h, int(bm.width), int(bm.rows), page, x, y)) return;
    std::vector<byte>& rgba = h.pages[size_t(page)].rgba;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const unsigned char* src = bm.buffer + std::ptrdiff_t(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        // Grey bitmaps hold one byte per pixel. Mono ones hold eight pixels per byte with the
        // leftmost in the top bit: column 10 is in byte 1, shifted by 5.
        byte coverage = bm.pixel_mode == FT_PIXEL_MODE_GRAY ? src[col]
                                                             : ((src[col / 8] >> (7 - col % 8)) & 1 ? 255 : 0);
        rgba[((size_t(y) + row) * kPageSize + size_t(x) + col) * 4 + 3] = coverage;
      }
    }
    g.left = f.ft->glyph->bitmap_left;
    g.top = f.ft->glyph->bitmap_top;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.page = page;
    g.x = x;
    g.y = y;
    ++h.version;
  }

  float Walk(Handle& h, std::string_view text, float letter_spacing, Vector2f origin, Colourb colour,
             std::vector<GlyphQuad>* quads) {
    // Measuring and drawing share this loop, so a string's width is the same in both. DecodeUtf8
    // moves pos forward; the loop has no other step.
    float pen = 0;
    for (size_t pos = 0; pos < text.size();) {
      char32_t cp = StringUtilities::DecodeUtf8(text, pos);
      Glyph& g = Resolve(h, cp);
      // Nothing is added to the pen, not even letter spacing.
      if (!g.drawable) continue;
      if (quads) {
        if (!g.rasterised) Rasterise(h, g);
        if (g.page >= 0) {
          GlyphQuad q;
          // top is the height of the bitmap above the baseline, and y grows downward: with the
          // baseline at 100 and top 12 the quad starts at 88.
          q.position = {origin.x + pen + float(g.left), origin.y - float(g.top)};
          q.size = {float(g.width), float(g.height)};
          const float inv = 1.f / float(kPageSize);
          q.uv_min = {float(g.x) * inv, float(g.y) * inv};
          q.uv_max = {float(g.x + g.width) * inv, float(g.y + g.height) * inv};
          q.colour = colour;
          q.page = g.page;
          quads->push_back(q);
        }
      }
      // Letter spacing follows the last glyph too, so it is part of the returned width.
      pen += g.advance + letter_spacing;
    }
    return pen;
  }
};

FontEngineFreeType::FontEngineFreeType() : impl_(std::make_unique<Impl>()) {}
FontEngineFreeType::~FontEngineFreeType() = default;

bool FontEngineFreeType::LoadFontFace(const String& file_name, bool fallback_face, Style::FontWeight weight) {
  auto data = std::make_shared<std::vector<byte>>();
  String bytes;
  // An empty file is treated as one that could not be read.
  if (!GetFileInterface()->LoadFile(file_name, bytes, FileKind::Font) || bytes.empty()) {
    Log::Message(Log::LT_ERROR, "Font file \"%s\" could not be read", file_name.c_str());
    return false;
  }
  data->assign(bytes.begin(), bytes.end());
  if (!impl_->Load(std::move(data), file_name, String(), false, Style::FontStyle::Normal, weight, fallback_face))
    return false;
  // Handles already given out must learn of the new fallback face; those made later find it in
  // HandleFor.
  if (fallback_face) impl_->ExtendHandles();
  return true;
}

bool FontEngineFreeType::LoadFontFace(const byte* data, std::size_t data_size, const String& family,
                                      Style::FontStyle style, Style::FontWeight weight, bool fallback_face) {
  if (!data || data_size == 0) {
    Log::Message(Log::LT_ERROR, "Font \"%s\" given without data", family.c_str());
    return false;
  }
  // The bytes are copied, so the caller may release its buffer after the call. Here the given
  // style replaces the one read from the font.
  auto copy = std::make_shared<std::vector<byte>>(data, data + data_size);
  if (!impl_->Load(std::move(copy), family, family, true, style, weight, fallback_face)) return false;
  if (fallback_face) impl_->ExtendHandles();
  return true;
}

FontFaceHandle FontEngineFreeType::GetFontFaceHandle(const String& family, Style::FontStyle style,
                                                     Style::FontWeight weight, int size) {
  // Returns 0 when no loaded face has this family or alias. The other calls accept 0 and give
  // empty results for it.
  return impl_->HandleFor(family, style, static_cast<int>(weight), size);
}

const FontMetrics& FontEngineFreeType::GetFontMetrics(FontFaceHandle handle) {
  Impl::Handle* h = impl_->Get(handle);
  return h ? h->metrics : impl_->empty_metrics;
}

float FontEngineFreeType::GetStringWidth(FontFaceHandle handle, std::string_view text, float letter_spacing) {
  Impl::Handle* h = impl_->Get(handle);
  // With no quad list, glyphs are resolved but not rasterised, so measuring adds no texture pages.
  return h ? impl_->Walk(*h, text, letter_spacing, {}, {}, nullptr) : 0.f;
}

float FontEngineFreeType::GenerateString(FontFaceHandle handle, std::string_view text, Vector2f baseline_origin,
                                         Colourb colour, float letter_spacing, std::vector<GlyphQuad>& quads) {
  Impl::Handle* h = impl_->Get(handle);
  return h ? impl_->Walk(*h, text, letter_spacing, baseline_origin, colour, &quads) : 0.f;
}

int FontEngineFreeType::GetVersion(FontFaceHandle handle) {
  Impl::Handle* h = impl_->Get(handle);
  return h ? h->version : 0;
}

int FontEngineFreeType::GetNumTexturePages(FontFaceHandle handle) {
  Impl::Handle* h = impl_->Get(handle);
  return h ? int(h->pages.size()) : 0;
}

FontTexturePage FontEngineFreeType::GetTexturePage(FontFaceHandle handle, int page) {
  Impl::Handle* h = impl_->Get(handle);
  if (!h || page < 0 || size_t(page) >= h->pages.size()) return {};
  // The pixels still belong to the page, and later text can add glyphs to them; GetVersion shows
  // when that has happened.
  return {h->pages[size_t(page)].rgba.data(), {kPageSize, kPageSize}};
}

bool FontEngineFreeType::HasCodePoint(FontFaceHandle handle, char32_t code_point) {
  Impl::Handle* h = impl_->Get(handle);
  if (!h) return false;
  // Looks for the character itself in the chain; being drawable as U+FFFD does not count.
  for (Impl::Face* f : h->chain)
    if (FT_Get_Char_Index(f->ft, code_point) != 0) return true;
  return false;
}

std::vector<int> FontEngineFreeType::GetWeights(const String& family, Style::FontStyle style) const {
  const String key = Detail::ToLower(family);
  std::vector<int> out;
  for (auto& f : impl_->faces)
    if ((f->family == key || f->alias == key) && f->style == style) out.push_back(f->weight);
  // Sorted first, because std::unique removes only neighbouring duplicates.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// ---- Global entry points -------------------------------------------------

namespace {
FontEngineInterface*& CurrentFontEngine() {
  static FontEngineInterface* engine = nullptr;
  return engine;
}
}  // namespace

// The engine is not owned and must outlive its use. Null brings back the default engine at the
// next request.
void SetFontEngineInterface(FontEngineInterface* font_engine) { CurrentFontEngine() = font_engine; }

FontEngineInterface* GetFontEngineInterface() {
  if (!CurrentFontEngine()) {
    // Built only when no engine has been set by the time one is needed, then kept until the
    // program ends.
    static FontEngineFreeType default_engine;
    CurrentFontEngine() = &default_engine;
  }
  return CurrentFontEngine();
}

// A new face can change which face text is drawn with.
bool LoadFontFace(const String& file_name, bool fallback_face, Style::FontWeight weight) {
  // Raised before the load and whether or not it succeeds.
  ++Detail::GlobalPaintGeneration();
  return GetFontEngineInterface()->LoadFontFace(file_name, fallback_face, weight);
}

bool LoadFontFace(const byte* data, std::size_t data_size, const String& family, Style::FontStyle style,
                  Style::FontWeight weight, bool fallback_face) {
  ++Detail::GlobalPaintGeneration();
  return GetFontEngineInterface()->LoadFontFace(data, data_size, family, style, weight, fallback_face);
}

}  // namespace Rml
