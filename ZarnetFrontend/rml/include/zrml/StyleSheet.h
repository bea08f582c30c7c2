#pragma once
// Style sheets: parsed rules with their selectors and declarations, held in
// containers that merge and combine in cascade order.

#include <zrml/Property.h>

namespace Rml {

namespace Selectors {

struct Compound;

// an+b of :nth-child.
struct Nth {
  int a = 0;
  int b = 0;
  bool Matches(int index) const;  // index counts from 1
};

struct Compound {
  String tag;  // empty: any
  StringList ids;
  StringList classes;
  std::vector<std::pair<String, std::optional<String>>> attributes;  // [name] or [name=value]
  StringList pseudo_classes;                                         // set by the engine or callers
  std::vector<Nth> nth_children;
  bool first_child = false, last_child = false, only_child = false;
  std::vector<std::vector<Compound>> nots;  // each :not(list) matches when no compound of its list does
  bool never_matches = false;               // unknown pseudo-class or a pseudo-element
};

enum class Combinator : std::uint8_t { Descendant, Child, Adjacent, General };

struct Complex {
  std::vector<Compound> compounds;        // left to right
  std::vector<Combinator> combinators;    // combinators[i] joins compounds[i] and compounds[i + 1]
  int specificity = 0;                    // ids << 20 | (classes, attributes, pseudo-classes) << 10 | types
};

// Parses one selector (no commas); false when it is invalid.
bool Parse(const String& text, Complex& out);
bool Matches(const Complex& selector, const Element* element);

}  // namespace Selectors

struct StyleRule {
  Selectors::Complex selector;
  PropertyMap properties;
  String source;  // sheet name, for messages
  int line = 0;
};

// Rules in cascade order: at equal specificity a later rule wins.
class StyleSheetContainer {
public:
  StyleSheetContainer() = default;

  // Parses a sheet and appends its rules. Invalid selectors and declarations
  // are dropped with a warning naming the source and line; never fails.
  void LoadStyleSheet(const String& text, const String& source_name);
  // Appends the other container's rules after this one's.
  void MergeStyleSheetContainer(const StyleSheetContainer& other);
  // A new container with this one's rules followed by the other's.
  SharedPtr<StyleSheetContainer> CombineStyleSheetContainer(const StyleSheetContainer& other) const;

  const std::vector<StyleRule>& GetRules() const { return rules_; }
  int GetNumRules() const { return static_cast<int>(rules_.size()); }
  // True when some selector depends on siblings (combinators + ~ or structural pseudo-classes).
  bool UsesSiblingSelectors() const { return sibling_selectors_; }

  // Matching rules of an element, in ascending cascade order.
  void MatchRules(const Element* element, std::vector<const StyleRule*>& out) const;

private:
  void AddRule(StyleRule rule);
  void BuildIndex() const;

  std::vector<StyleRule> rules_;
  bool sibling_selectors_ = false;
  // Rule positions by the rightmost compound's id, class, tag, or none.
  mutable bool index_valid_ = false;
  mutable std::unordered_map<String, std::vector<int>> by_id_, by_class_, by_tag_;
  mutable std::vector<int> universal_;
};

using StyleSheetContainerPtr = SharedPtr<StyleSheetContainer>;

}  // namespace Rml
