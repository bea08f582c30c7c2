/*
 * DumpChildren joins siblings with spaces and DumpElement writes each one, calling DumpChildren
 * again for what is inside, so a test can compare a whole subtree with one string. DumpChildren
 * leaves out the tag of the element it is given.
 */
#pragma once
// Compact one-line dump of an element's DOM children:
//   text as "quoted" (\n escaped), elements as tag[attr=value ...]{children}.

#include <zrml/Core.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace zrml_testing {

inline std::string DumpChildren(const Rml::Element* e);

inline std::string DumpElement(const Rml::Element* e) {
  if (auto* text = dynamic_cast<const Rml::ElementText*>(e)) {
    std::string out = "\"";
    for (char c : text->GetText()) {
      if (c == '\n') out += "\\n";
      else if (c == '"') out += "\\\"";
      else out += c;
    }
    return out + "\"";
  }
  std::string out = e->GetTagName();
  std::vector<std::pair<std::string, std::string>> attributes;
  for (const auto& [k, v] : e->GetAttributes()) attributes.emplace_back(k, v.Get<std::string>());
  // Sorted by name, so the dump does not depend on the order the attributes are stored in.
  std::sort(attributes.begin(), attributes.end());
  if (!attributes.empty()) {
    out += "[";
    for (size_t i = 0; i < attributes.size(); ++i)
      out += (i ? " " : "") + attributes[i].first + "=" + attributes[i].second;
    out += "]";
  }
  // A div with id=b and class=a around the text hi gives div[class=a id=b]{"hi"}; without children
  // the braces are left out.
  if (e->GetNumChildren() > 0) out += "{" + DumpChildren(e) + "}";
  return out;
}

inline std::string DumpChildren(const Rml::Element* e) {
  std::string out;
  for (int i = 0; i < e->GetNumChildren(); ++i) {
    if (i) out += " ";
    out += DumpElement(e->GetChild(i));
  }
  return out;
}

// Depth of the deepest DOM descendant (0 for a leaf).
inline int TreeDepth(const Rml::Element* e) {
  int depth = 0;
  // Text nodes count as a level: for a div holding a span with text, the div gives 2.
  for (int i = 0; i < e->GetNumChildren(); ++i) depth = std::max(depth, 1 + TreeDepth(e->GetChild(i)));
  return depth;
}

}  // namespace zrml_testing
