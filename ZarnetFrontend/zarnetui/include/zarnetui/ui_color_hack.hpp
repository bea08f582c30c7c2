// The colour parser of every style sheet and style property: CSS hex and
// rgb()/rgba() values, 20 CSS colour names and the theme's colour names as
// keywords ("color: Text"), matched without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <zrml/Property.h>

#include "zarnetui/ui_style.hpp"

namespace zarnetui {

class PropertyParserColorHack : public Rml::PropertyParser {
public:
    // Fills the name table: the CSS names, then the theme names (lower case)
    // with the theme colours' current values.
    PropertyParserColorHack();
    ~PropertyParserColorHack() override;

    // On success the property becomes the colour (colour unit) and the
    // result is true; otherwise false and the property is unchanged.
    bool ParseValue(Rml::Property& property, const Rml::String& value,
                    const Rml::ParameterMap& parameters) const override;
    // The colour a value names; none when it does not parse.
    std::optional<Color> parse(std::string_view value) const;

private:
    std::unordered_map<std::string, Color> html_colours;
};

// Makes the engine's "color" parser this one, for every colour property.
// Later theme changes do not change what the keywords mean.
void apply_color_hack();

}  // namespace zarnetui
