#pragma once
// Interfaces the host implements: system services, files and drawing.

#include <zrml/Types.h>

namespace Rml {

class SystemInterface {
public:
  virtual ~SystemInterface() = default;
  // Seconds since an arbitrary start; all engine animation reads only this clock.
  virtual double GetElapsedTime();
  // Returns true to continue (false asks debug builds to break).
  virtual bool LogMessage(Log::Type type, const String& message);
  virtual void SetMouseCursor(const String& cursor_name) {}
  virtual void SetClipboardText(const String& text) {}
  virtual void GetClipboardText(String& text) {}
  // The caret position and line height are in context pixels.
  virtual void ActivateKeyboard(Vector2f caret_position, float line_height) {}
  virtual void DeactivateKeyboard() {}
  // A composition ended where it was made (Context::EndComposition typed it
  // there): the input method is to end it too (commit it or drop it, as its
  // reset does). The host tells the context when the reset has been made
  // (Context::ProcessCompositionReset) and when the input method has
  // answered (Context::ProcessInputMethodSynced); a commit of it that comes
  // meanwhile is dropped.
  virtual void EndComposition() {}
  // Joins a path relative to a document's path; absolute paths are kept.
  virtual void JoinPath(String& translated_path, const String& document_path, const String& path);
};

// What the engine reads a file for. Documents come from mods, so the default
// reader holds each kind to a size of its own.
enum class FileKind {
  Markup,  // documents and style sheets
  Image,   // SVG sources
  Font,    // font faces
};

class FileInterface {
public:
  virtual ~FileInterface() = default;
  // Reads a whole file of the given kind into `out`; false when it cannot be
  // read or is refused. The default reads regular files only (never a
  // folder, pipe or device), of at most MaxFileSize(kind) bytes, and logs a
  // warning naming the file and the reason whenever it refuses one.
  virtual bool LoadFile(const String& path, String& out, FileKind kind);

  // The largest file of each kind the default reader accepts: 8 MiB of
  // markup or style sheet, 16 MiB of SVG, 64 MiB of font.
  static std::size_t MaxFileSize(FileKind kind);
};

using TextureHandle = std::uintptr_t;
using CompiledGeometryHandle = std::uintptr_t;

// Vertex of the drawing API: 20 bytes, position in context pixels,
// straight-alpha colour, texture coordinate.
struct Vertex {
  Vector2f position;
  Colourb colour;
  Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "the render interface reads 20-byte vertices");

// The immediate drawing API. Handle 0 is the untextured (white) texture.
// RenderGeometry reads its vertices and indices and never changes them: the
// engine hands the same buffers to the next frame.
class RenderInterface {
public:
  virtual ~RenderInterface() = default;
  virtual void RenderGeometry(Vertex* vertices, int num_vertices, int* indices, int num_indices,
                              TextureHandle texture, const Vector2f& translation) = 0;
  virtual CompiledGeometryHandle CompileGeometry(Vertex*, int, int*, int, TextureHandle) { return 0; }
  virtual void RenderCompiledGeometry(CompiledGeometryHandle, const Vector2f&) {}
  virtual void ReleaseCompiledGeometry(CompiledGeometryHandle) {}
  virtual void EnableScissorRegion(bool enable) = 0;
  virtual void SetScissorRegion(int x, int y, int width, int height) = 0;
  virtual bool LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions, const String& source) = 0;
  virtual bool GenerateTexture(TextureHandle& texture_handle, const byte* source, const Vector2i& source_dimensions) = 0;
  virtual void ReleaseTexture(TextureHandle texture) = 0;
  // null resets to the identity.
  virtual void SetTransform(const Matrix4f* transform) = 0;
};

// Base of render interfaces written against the immediate API; the engine
// talks to the adapted interface, which is the object itself.
class RenderInterfaceCompatibility : public RenderInterface {
public:
  RenderInterface* GetAdaptedInterface() { return this; }
};

}  // namespace Rml
