// Fuzz target: arbitrary bytes as markup, as inner markup and as a whole
// document, then layout, keyboard focus and mouse input over the result.
// Must never crash, leak or build a tree deeper than the parser's nesting
// limit.

#include <zrml/Core.h>

#include <cstdint>
#include <cstdlib>

namespace {

class QuietSystem : public Rml::SystemInterface {
public:
  bool LogMessage(Rml::Log::Type, const Rml::String&) override { return true; }
};

// Sources in fuzzed markup must not reach the disk (think src="/dev/zero").
class NoFiles : public Rml::FileInterface {
public:
  bool LoadFile(const Rml::String&, Rml::String&, Rml::FileKind) override { return false; }
};

int Depth(const Rml::Element* e) {
  int depth = 0;
  for (int i = 0; i < e->GetNumChildren(true); ++i) depth = std::max(depth, 1 + Depth(e->GetChild(i)));
  return depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSystem system;
  static NoFiles files;
  static Rml::Context* context = [] {
    Rml::SetSystemInterface(&system);
    Rml::SetFileInterface(&files);
    Rml::Initialise();
    return Rml::CreateContext("fuzz", {640, 480});
  }();
  const Rml::String text(reinterpret_cast<const char*>(data), size);

  Rml::ElementDocument standalone("");
  standalone.SetInnerRML(text);
  if (Depth(&standalone) > 257) std::abort();
  // Serialising and re-parsing must also hold.
  Rml::ElementDocument again("");
  again.SetInnerRML(standalone.GetInnerRML());
  if (Depth(&again) > 257) std::abort();

  Rml::ElementDocument* document = context->LoadDocumentFromMemory(text, "fuzz.rml");
  if (!document) std::abort();
  document->Show();
  for (auto key : {Rml::Input::KI_TAB, Rml::Input::KI_TAB, Rml::Input::KI_RETURN, Rml::Input::KI_DOWN})
    context->ProcessKeyDown(key, 0);
  context->ProcessKeyDown(Rml::Input::KI_TAB, Rml::Input::KM_SHIFT);
  context->Update();
  for (int y : {1, 15, 40}) {
    context->ProcessMouseMove(5, y, 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
  }
  context->UnloadDocument(document);
  return 0;
}
