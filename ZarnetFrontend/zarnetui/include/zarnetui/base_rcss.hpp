// The base style sheet every UI document shares: the body text from the
// theme's Body preset and the primary font family, defaults for the engine's
// standard elements, then the rules of the program's own sheet.
#pragma once

#include <filesystem>
#include <string>

namespace zarnetui {

// The base style sheet's text, built on the first call (later changes of the
// Body preset or the primary family do not change it).
const std::string& get_base_rcss();

// Parses the base text and `rcss_file` (its rules after the base ones) into
// the base container, and makes every document loaded from now on use its own
// rules followed by the base container's. A file that cannot be read is
// logged and left out. Takes the UI lock.
void init_styling(const std::filesystem::path& rcss_file);

}  // namespace zarnetui
