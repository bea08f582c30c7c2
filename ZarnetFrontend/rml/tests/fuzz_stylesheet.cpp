// Fuzz target: arbitrary bytes as a style sheet, applied to a small
// document, and as a single selector. Must never crash or leak.

#include <zrml/Core.h>

#include <cstdint>

namespace {
class QuietSystem : public Rml::SystemInterface {
public:
  bool LogMessage(Rml::Log::Type, const Rml::String&) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSystem system;
  static bool initialised = [] {
    Rml::SetSystemInterface(&system);
    return Rml::Initialise();
  }();
  (void)initialised;
  const Rml::String text(reinterpret_cast<const char*>(data), size);

  auto sheet = Rml::Factory::InstanceStyleSheetString(text, "fuzz.rcss");
  auto combined = sheet->CombineStyleSheetContainer(*sheet);
  Rml::ElementDocument document("body");
  document.SetInnerRML(
      "<div id=a class='x y' data-k=v><p class=x>t</p><input class=text/><span id=b>u</span></div><p/>");
  document.SetStyleSheetContainer(combined);
  Rml::Element* a = document.GetElementById("a");
  a->SetPseudoClass("hover", true);
  document.GetElementById("b")->GetComputedValues();
  a->SetClass("z", true);
  document.GetElementById("b")->GetComputedValues();

  Rml::Selectors::Complex selector;
  if (Rml::Selectors::Parse(text, selector)) Rml::Selectors::Matches(selector, a);
  return 0;
}
