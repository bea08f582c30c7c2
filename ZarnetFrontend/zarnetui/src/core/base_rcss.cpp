/*
 * Builds the base style rules that documents share and attaches them as each document loads. The
 * text joins a body rule made from the theme's Body typography with a fixed block of element
 * rules. init_styling parses it, merges the rules of a style file over it and stores the result;
 * from then on the plugin combines that stored sheet with each loaded document's own. init_styling
 * therefore has to run before the documents that should get these styles.
 */
#include "zarnetui/base_rcss.hpp"

#include <mutex>

#include <zrml/Core.h>

#include "core/ui_context_internal.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

namespace {

// The part of the rules that doesn't depend on the typography preset; build_base_rcss puts the
// body rule in front of it.
constexpr const char* base_rcss_end = R"(*, *:before, *:after {
  box-sizing: border-box;
}

div, p, h1 {
  display: block;
}

em {
  font-style: italic;
}

strong {
  font-weight: bold;
}

select {
  text-align: left;
}

p {
  text-align: left;
}

input.text, input.password, select, textarea {
  height: auto;
}

input.radio {
  flex: 0;
  width: 0dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

input.checkbox {
  width: 20dp;
  height: 20dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

scrollbarvertical, scrollbarhorizontal {
  margin: 0;
  border: 0;
}

scrollbarvertical slidertrack, scrollbarhorizontal slidertrack {
  background: PrimaryL;
  opacity: 0.05;
}

scrollbarvertical sliderbar, scrollbarhorizontal sliderbar {
  border-radius: 5dp;
  background: PrimaryL;
  opacity: 0.1;
}

scrollbarvertical sliderbar:hover:not(:active), scrollbarhorizontal sliderbar:hover:not(:active) {
  opacity: 0.2;
}

scrollbarvertical sliderbar:active, scrollbarhorizontal sliderbar:active {
  opacity: 0.3;
}

scrollbarvertical sliderarrowdec, scrollbarvertical sliderarrowinc, scrollbarhorizontal sliderarrowdec, scrollbarhorizontal sliderarrowinc {
  width: 0;
  height: 0;
}

scrollbarvertical {
  width: 12dp;
}

scrollbarvertical slidertrack {
  width: 12dp;
}

scrollbarvertical sliderbar {
  width: 12dp;
}

scrollbarhorizontal {
  height: 12dp;
}

scrollbarhorizontal slidertrack {
  height: 12dp;
}

scrollbarhorizontal sliderbar {
  height: 12dp;
}
)";

// Lengths print as whole numbers, truncated towards zero.
std::string dp(float value) { return std::to_string(static_cast<long long>(value)) + "dp;"; }

std::string build_base_rcss() {
    const theme::TypographyPreset& body = theme::get_typography_preset(theme::Typography::Body);
    std::string text = "body {\n";
    text += "  width: 100%;\n";
    text += "  height: 100%;\n";
    text += "  color: Text;\n";
    // dp adds the unit and the semicolon itself, so these lines append just a newline: a size of
    // 16.8 gives "16dp;".
    text += "  font-size: " + dp(body.font_size) + "\n";
    text += "  letter-spacing: " + dp(body.letter_spacing) + "\n";
    text += "  line-height: " + dp(body.line_height) + "\n";
    text += std::string("  font-style: ") + (body.font_style == FontStyle::Italic ? "italic" : "normal") + ";\n";
    text += "  font-weight: " + std::to_string(body.font_weight) + ";\n";
    text += "  font-family: \"" + get_primary_font_family() + "\";\n";
    text += "}\n";
    text += "\n";
    text += base_rcss_end;
    return text;
}

// Gives every loaded document the base rules after its own, so that they win
// at equal specificity.
class InitializeBaseRcssPlugin final : public Rml::Plugin {
public:
    ~InitializeBaseRcssPlugin() override = default;
    // Asks Rml for document events only, so the other plugin callbacks aren't needed.
    int GetEventClasses() override { return EVT_DOCUMENT; }
    void OnDocumentLoad(Rml::ElementDocument* document) override {
        const std::shared_ptr<Rml::StyleSheetContainer> base = detail::get_base_style_sheet();
        // Until init_styling has stored a sheet, documents keep their own rules alone.
        if (!base) return;
        // Combining makes a new container, so the shared base sheet stays unchanged for the next
        // document. A document without a sheet of its own gets the base combined with an empty
        // one.
        const Rml::StyleSheetContainerPtr& own = document->GetStyleSheetContainer();
        if (own) document->SetStyleSheetContainer(own->CombineStyleSheetContainer(*base));
        else document->SetStyleSheetContainer(base->CombineStyleSheetContainer(Rml::StyleSheetContainer()));
    }
};

}  // namespace

const std::string& get_base_rcss() {
    // Built at the first call and kept, so the theme and the primary font family must be set up
    // before then; later changes don't reach this text.
    static const std::string text = build_base_rcss();
    return text;
}

void init_styling(const std::filesystem::path& rcss_file) {
    std::lock_guard lock(ui_state_mutex());
    auto base = std::make_shared<Rml::StyleSheetContainer>();
    base->LoadStyleSheet(get_base_rcss(), "zarnetui base styles");

    std::string text;
    if (Rml::GetFileInterface()->LoadFile(rcss_file.string(), text, Rml::FileKind::Markup)) {
        Rml::StyleSheetContainer file_sheet;
        file_sheet.LoadStyleSheet(text, rcss_file.filename().string());
        // Merged after the base rules, so the file's rules win at equal specificity. A file that
        // can't be read costs only its own rules, since the base is stored either way.
        base->MergeStyleSheetContainer(file_sheet);
    } else {
        Rml::Log::Message(Rml::Log::LT_WARNING, "The style sheet \"%s\" could not be read; only the base styles apply",
                          rcss_file.c_str());
    }
    // The plugin fetches this sheet at each document load, so it has to be in place before the
    // next document is loaded.
    detail::set_base_style_sheet(std::move(base));

    // Static because Rml keeps the pointer and calls the plugin long after this function has
    // returned.
    static InitializeBaseRcssPlugin plugin;
    Rml::RegisterPlugin(&plugin);  // registering again changes nothing
}

}  // namespace zarnetui
