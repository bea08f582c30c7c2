// Style-sheet parsing, selectors with specificity, rule containers and the
// rule index.
//
// Sheets come from files next to the program and from code; a bad rule
// costs that rule only. Comments, strings with escapes and CRLF line ends
// are handled; at-rules are skipped with their balanced blocks.

#include "Internal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Rml {

using Detail::IsSpace;
using Detail::ToLower;
using Detail::Trim;

// ---- Selectors -------------------------------------------------------------

namespace Selectors {

// True when index = a*k + b for some k >= 0. The quotient test rejects a negative k: with a = -1
// and b = 3, index 1 gives diff -2 and quotient 2, a match, while index 4 gives diff 1 and
// quotient -1, no match. A zero a is handled first because the division needs a non-zero divisor.
bool Nth::Matches(int index) const {
  if (a == 0) return index == b;
  int diff = index - b;
  return diff % a == 0 && diff / a >= 0;
}

namespace {

// Bytes from 0x80 up count as name characters, so UTF-8 names pass through without being decoded.
// The cast is needed because plain char may be signed.
bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// std::from_chars does not accept a leading '+', hence the strip. The text must be used up
// completely, so "3px" fails instead of yielding 3.
bool ParseInt(std::string_view text, int& out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// Reads the an+b notation after dropping case and inner spaces. "2n + 1" becomes "2n+1" and gives
// {2, 1}; "-n+3" gives {-1, 3}; a plain "4" gives {0, 4}, which Nth::Matches treats as an exact
// position. The words odd and even are tested first because "even" itself contains an 'n'.
bool ParseNth(std::string_view text, Nth& out) {
  String t = ToLower(Trim(text));
  t.erase(std::remove_if(t.begin(), t.end(), IsSpace), t.end());
  if (t == "odd") { out = {2, 1}; return true; }
  if (t == "even") { out = {2, 0}; return true; }
  auto n = t.find('n');
  if (n == String::npos) {
    out.a = 0;
    return ParseInt(t, out.b);
  }
  std::string_view a_text(t.data(), n);
  if (a_text.empty() || a_text == "+") out.a = 1;
  else if (a_text == "-") out.a = -1;
  else if (!ParseInt(a_text, out.a)) return false;
  std::string_view b_text = std::string_view(t).substr(n + 1);
  out.b = 0;
  return b_text.empty() || ParseInt(b_text, out.b);
}

// Recursive-descent parser over one selector text. It keeps a view, so the text must outlive the
// parser. pos_ moves forward only, and a false result means the whole selector is unusable,
// whatever was already written to the output.
class SelectorParser {
public:
  explicit SelectorParser(std::string_view text) : t_(text) {}

  // Reads compounds with one combinator between each pair, so a successful parse leaves exactly
  // one combinator fewer than compounds. MatchFrom relies on that. A dangling combinator as in "a
  // >" fails because the loop then asks for a compound at the end of the text.
  bool Complex(Selectors::Complex& out) {
    SkipSpace();
    while (true) {
      Selectors::Compound c;
      if (!CompoundSelector(c)) return false;
      out.compounds.push_back(std::move(c));
      // Space alone is the descendant combinator, but space around '>', '+' or '~' means nothing.
      // So the space is remembered and the next character decides.
      bool space = SkipSpace();
      if (AtEnd()) break;
      char ch = t_[pos_];
      if (ch == '>' || ch == '+' || ch == '~') {
        ++pos_;
        SkipSpace();
        out.combinators.push_back(ch == '>' ? Combinator::Child : ch == '+' ? Combinator::Adjacent : Combinator::General);
      } else if (space) {
        out.combinators.push_back(Combinator::Descendant);
      } else {
        return false;
      }
    }
    int ids = 0, classes = 0, types = 0;
    for (const auto& c : out.compounds) Count(c, ids, classes, types);
    // Packs three counts into 10-bit fields so that one integer comparison ranks ids over classes
    // over tags. "#a .b p" gives 1<<20 | 1<<10 | 1 = 1049601. The cap at 1023 stops a large count
    // from carrying into the next field.
    out.specificity = std::min(ids, 1023) << 20 | std::min(classes, 1023) << 10 | std::min(types, 1023);
    return !out.compounds.empty();
  }

  // A comma-separated list of compounds (the argument of :not).
  bool CompoundList(std::vector<Selectors::Compound>& out) {
    while (true) {
      SkipSpace();
      Selectors::Compound c;
      if (!CompoundSelector(c)) return false;
      out.push_back(std::move(c));
      SkipSpace();
      if (AtEnd()) return true;
      if (t_[pos_] != ',') return false;
      ++pos_;
    }
  }

  bool AtEnd() const { return pos_ >= t_.size(); }

private:
  // Adds to the totals instead of resetting them. Attributes and pseudo-classes weigh as much as
  // classes, and '*' weighs nothing. A :not adds nothing for itself but takes the weight of its
  // most specific alternative, so ":not(.a, #b)" counts as one id.
  static void Count(const Selectors::Compound& c, int& ids, int& classes, int& types) {
    ids += static_cast<int>(c.ids.size());
    classes += static_cast<int>(c.classes.size() + c.attributes.size() + c.pseudo_classes.size() +
                                c.nth_children.size() + c.first_child + c.last_child + c.only_child);
    types += c.tag.empty() ? 0 : 1;
    for (const auto& list : c.nots) {
      int best_i = 0, best_c = 0, best_t = 0;
      for (const auto& n : list) {
        int i = 0, k = 0, y = 0;
        Count(n, i, k, y);
        // Tuples compare field by field from the left, so one id beats any number of classes.
        if (std::tie(i, k, y) > std::tie(best_i, best_c, best_t)) best_i = i, best_c = k, best_t = y;
      }
      ids += best_i, classes += best_c, types += best_t;
    }
  }

  bool SkipSpace() {
    size_t start = pos_;
    while (!AtEnd() && IsSpace(t_[pos_])) ++pos_;
    return pos_ > start;
  }

  String Ident() {
    size_t start = pos_;
    while (!AtEnd() && IsIdentChar(t_[pos_])) ++pos_;
    return String(t_.substr(start, pos_ - start));
  }

  // The tag or '*' can come only first; ids, classes, attributes and pseudo-classes follow in any
  // order and may repeat. Stops at the first character it does not know and leaves it to the
  // caller. Returns false when nothing was consumed.
  bool CompoundSelector(Selectors::Compound& c) {
    bool any = false;
    if (!AtEnd() && t_[pos_] == '*') {
      ++pos_;
      any = true;
    } else if (!AtEnd() && IsIdentChar(t_[pos_])) {
      // Tags are folded to lower case while ids and classes keep theirs; MatchCompound then
      // compares all of them exactly.
      c.tag = ToLower(Ident());
      any = true;
    }
    while (!AtEnd()) {
      char ch = t_[pos_];
      if (ch == '#' || ch == '.') {
        ++pos_;
        String name = Ident();
        if (name.empty()) return false;
        (ch == '#' ? c.ids : c.classes).push_back(name);
      } else if (ch == '[') {
        if (!Attribute(c)) return false;
      } else if (ch == ':') {
        if (!Pseudo(c)) return false;
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  // Accepts [name] and [name=value], the value being quoted or a bare identifier. An empty
  // optional stands for "present with whatever value". Other operators such as ~= fail at the test
  // for '='.
  bool Attribute(Selectors::Compound& c) {
    ++pos_;
    SkipSpace();
    String name = ToLower(Ident());
    SkipSpace();
    if (name.empty() || AtEnd()) return false;
    if (t_[pos_] == ']') {
      ++pos_;
      c.attributes.emplace_back(name, std::nullopt);
      return true;
    }
    if (t_[pos_] != '=') return false;
    ++pos_;
    SkipSpace();
    String value;
    if (!AtEnd() && (t_[pos_] == '"' || t_[pos_] == '\'')) {
      char quote = t_[pos_++];
      while (!AtEnd() && t_[pos_] != quote) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (t_[pos_] == '\\' && pos_ + 1 < t_.size()) ++pos_;
        value += t_[pos_++];
      }
      if (AtEnd()) return false;
      ++pos_;
    } else {
      value = Ident();
      if (value.empty()) return false;
    }
    SkipSpace();
    if (AtEnd() || t_[pos_] != ']') return false;
    ++pos_;
    c.attributes.emplace_back(name, value);
    return true;
  }

  // Consumes one or two colons, the name and an optional argument. Malformed syntax returns false
  // and drops the selector, while a well-formed but unsupported name sets never_matches and lets
  // parsing go on.
  bool Pseudo(Selectors::Compound& c) {
    ++pos_;
    bool element = !AtEnd() && t_[pos_] == ':';
    if (element) ++pos_;
    String name = ToLower(Ident());
    if (name.empty()) return false;
    String argument;
    bool has_argument = false;
    if (!AtEnd() && t_[pos_] == '(') {
      int depth = 0;
      size_t start = ++pos_;
      // Counts nested parentheses so that ":not(:nth-child(2n))" yields the argument
      // ":nth-child(2n)" and does not stop at the inner ')'.
      while (!AtEnd() && !(t_[pos_] == ')' && depth == 0)) {
        if (t_[pos_] == '(') ++depth;
        else if (t_[pos_] == ')') --depth;
        ++pos_;
      }
      if (AtEnd()) return false;
      argument = String(t_.substr(start, pos_ - start));
      has_argument = true;
      ++pos_;
    }
    if (element || name == "before" || name == "after") {
      c.never_matches = true;  // no pseudo-elements here
      return true;
    }
    // These names are stored as they are and looked up with IsPseudoClassSet during matching. The
    // structural ones below are instead computed from the element's position among its siblings.
    static const StringList engine_states = {"hover", "active", "focus", "focus-visible", "checked", "disabled"};
    if (!has_argument && std::find(engine_states.begin(), engine_states.end(), name) != engine_states.end()) {
      c.pseudo_classes.push_back(name);
    } else if (!has_argument && name == "first-child") {
      c.first_child = true;
    } else if (!has_argument && name == "last-child") {
      c.last_child = true;
    } else if (!has_argument && name == "only-child") {
      c.only_child = true;
    } else if (has_argument && name == "nth-child") {
      Nth nth;
      if (!ParseNth(argument, nth)) return false;
      c.nth_children.push_back(nth);
    } else if (has_argument && name == "not") {
      std::vector<Selectors::Compound> list;
      SelectorParser inner(argument);
      if (!inner.CompoundList(list)) return false;
      c.nots.push_back(std::move(list));
    } else {
      c.never_matches = true;  // unknown pseudo-class: parses, matches nothing
    }
    return true;
  }

  std::string_view t_;
  size_t pos_ = 0;
};

bool IsTextNode(const Element* e) { return dynamic_cast<const ElementText*>(e) != nullptr; }

// Parent for matching: the document element has none.
const Element* MatchParent(const Element* e) {
  if (e == e->GetOwnerDocument()) return nullptr;
  return e->GetParentNode();
}

// Skips text nodes and siblings whose IsDomElement flag differs from that of e, so '+' and '~' see
// the same set of siblings as SiblingPosition counts.
const Element* PreviousElementSibling(const Element* e) {
  for (const Element* s = e->GetPreviousSibling(); s; s = s->GetPreviousSibling())
    if (!IsTextNode(s) && s->IsDomElement() == e->IsDomElement()) return s;
  return nullptr;
}

// 1-based position among element siblings of the same kind (DOM or not), and their count.
std::pair<int, int> SiblingPosition(const Element* e) {
  const Element* parent = e->GetParentNode();
  if (!parent) return {1, 1};
  int index = 0, count = 0;
  for (int i = 0; i < parent->GetNumChildren(true); ++i) {
    const Element* s = parent->GetChild(i);
    if (IsTextNode(s) || s->IsDomElement() != e->IsDomElement()) continue;
    ++count;
    if (s == e) index = count;
  }
  return {index, count};
}

// All the conditions must hold, with the cheap tests before the sibling walk. In a :not list a
// single matching alternative is enough to reject the element.
bool MatchCompound(const Compound& c, const Element* e) {
  if (c.never_matches || IsTextNode(e)) return false;
  if (!c.tag.empty() && c.tag != e->GetTagName()) return false;
  for (const String& id : c.ids)
    if (e->GetId() != id) return false;
  for (const String& cls : c.classes)
    if (!e->IsClassSet(cls)) return false;
  for (const auto& [name, value] : c.attributes) {
    const Variant* v = e->GetAttribute(name);
    if (!v || (value && v->Get<String>() != *value)) return false;
  }
  for (const String& p : c.pseudo_classes)
    if (!e->IsPseudoClassSet(p)) return false;
  if (c.first_child || c.last_child || c.only_child || !c.nth_children.empty()) {
    auto [index, count] = SiblingPosition(e);
    if (c.first_child && index != 1) return false;
    if (c.last_child && index != count) return false;
    if (c.only_child && count != 1) return false;
    for (const Nth& nth : c.nth_children)
      if (!nth.Matches(index)) return false;
  }
  for (const auto& list : c.nots)
    for (const Compound& n : list)
      if (MatchCompound(n, e)) return false;
  return true;
}

// Matches from right to left: compounds[index] must fit e, then combinators[index - 1] tells where
// to look for the compound before it. The descendant and general cases try each candidate in turn,
// because the nearest one can fail further left: for "a > b c" the closest b may not have an a as
// parent while a farther b does.
bool MatchFrom(const Complex& s, size_t index, const Element* e) {
  if (!MatchCompound(s.compounds[index], e)) return false;
  if (index == 0) return true;
  switch (s.combinators[index - 1]) {
    case Combinator::Descendant:
      for (const Element* p = MatchParent(e); p; p = MatchParent(p))
        if (MatchFrom(s, index - 1, p)) return true;
      return false;
    case Combinator::Child: {
      const Element* p = MatchParent(e);
      return p && MatchFrom(s, index - 1, p);
    }
    case Combinator::Adjacent: {
      const Element* p = PreviousElementSibling(e);
      return p && MatchFrom(s, index - 1, p);
    }
    case Combinator::General:
      for (const Element* p = PreviousElementSibling(e); p; p = PreviousElementSibling(p))
        if (MatchFrom(s, index - 1, p)) return true;
      return false;
  }
  return false;
}

}  // namespace

// Takes one complex selector, so commas between selectors must have been split off before. out is
// assigned on success only and keeps its old value otherwise.
bool Parse(const String& text, Complex& out) {
  Complex parsed;
  SelectorParser parser(text);
  if (!parser.Complex(parsed) || !parser.AtEnd()) return false;
  out = std::move(parsed);
  return true;
}

bool Matches(const Complex& selector, const Element* element) {
  return !selector.compounds.empty() && MatchFrom(selector, selector.compounds.size() - 1, element);
}

}  // namespace Selectors

// ---- Sheet text --------------------------------------------------------------

namespace {

// Comments removed and CRLF folded, newlines kept for line numbers.
String Clean(std::string_view text) {
  String out;
  out.reserve(text.size());
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == quote || c == '\n') quote = 0;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      std::string_view comment = text.substr(i, end == std::string_view::npos ? String::npos : end + 2 - i);
      out.append(static_cast<size_t>(std::count(comment.begin(), comment.end(), '\n')), '\n');
      out += ' ';
      // The loop's own increment steps past the closing '/', hence end + 1. An unterminated
      // comment swallows the rest of the text.
      i = end == std::string_view::npos ? text.size() : end + 1;
      continue;
    }
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      c = '\n';
    }
    if (c == '"' || c == '\'') quote = c;
    out += c;
  }
  return out;
}

// Index just past the block that opens at text[open] == '{' (balanced, strings skipped).
size_t SkipBlock(const String& text, size_t open) {
  int depth = 0;
  char quote = 0;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote || c == '\n') quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// Next top-level index of one of `stops`, strings skipped; npos when none.
size_t FindTopLevel(const String& text, size_t from, const char* stops) {
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote || c == '\n') quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (std::strchr(stops, c)) {
      return i;
    }
  }
  return String::npos;
}

// Commas inside parentheses or brackets do not split: "a:not(b, c), d" gives "a:not(b, c)" and
// "d". The loop runs one step past the end so that the last piece is emitted like the others. An
// empty prelude yields one empty string, which the caller then reports as invalid.
StringList SplitSelectorList(std::string_view prelude) {
  StringList out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= prelude.size(); ++i) {
    if (i < prelude.size()) {
      char c = prelude[i];
      if (c == '(' || c == '[') ++depth;
      else if ((c == ')' || c == ']') && depth > 0) --depth;
      if (c != ',' || depth != 0) continue;
    }
    out.emplace_back(Trim(prelude.substr(start, i - start)));
    start = i + 1;
  }
  return out;
}

}  // namespace

// Walks the cleaned text one construct at a time: at-rules are skipped, stray braces stepped over,
// and each rule's declarations parsed once and then added for each of its selectors. Rules are
// appended to those already held, so repeated calls accumulate. Each branch either advances pos or
// leaves the loop.
void StyleSheetContainer::LoadStyleSheet(const String& raw, const String& source) {
  const String text = Clean(raw);
  size_t counted = 0;
  int line_at_counted = 1;
  // Counts the newlines since the last query only, which keeps the total work linear in the text
  // size. An earlier position would get the line of the furthest one asked for.
  auto line_of = [&](size_t pos) {  // positions only move forward
    if (pos > counted) {
      line_at_counted += static_cast<int>(std::count(text.begin() + counted, text.begin() + pos, '\n'));
      counted = pos;
    }
    return line_at_counted;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    if (pos >= text.size()) break;
    if (text[pos] == '@') {
      // A statement such as @import ends at ';', while a block such as @media is skipped whole,
      // including the rules inside it.
      size_t stop = FindTopLevel(text, pos, ";{");
      if (stop == String::npos) break;
      pos = text[stop] == ';' ? stop + 1 : SkipBlock(text, stop);
      continue;
    }
    if (text[pos] == '}') {  // stray
      ++pos;
      continue;
    }
    size_t open = FindTopLevel(text, pos, "{}");
    if (open == String::npos) {
      Log::Message(Log::LT_WARNING, "%s:%d: rule without a block ignored", source.c_str(), line_of(pos));
      break;
    }
    if (text[open] == '}') {
      Log::Message(Log::LT_WARNING, "%s:%d: unexpected '}'", source.c_str(), line_of(open));
      pos = open + 1;
      continue;
    }
    size_t end = SkipBlock(text, open);
    const int line = line_of(pos);
    const String where = source + ":" + std::to_string(line);
    std::string_view prelude = std::string_view(text).substr(pos, open - pos);
    // The length drops the opening brace and, if present, the closing one. For "p{a}" open is 1
    // and end is 4, so the length is 4 - 1 - 2 = 1; for the unclosed "p{a" it is 3 - 1 - 1 = 1.
    String body = text.substr(open + 1, end - open - (end <= text.size() && text[end - 1] == '}' ? 2 : 1));
    pos = end;

    PropertyMap properties;
    StyleSheetSpecification::ParseDeclarationList(properties, body, where);
    // A bad selector costs only itself: "a, b!, c" still adds rules for a and c.
    for (const String& selector_text : SplitSelectorList(prelude)) {
      StyleRule rule;
      if (!Selectors::Parse(selector_text, rule.selector)) {
        Log::Message(Log::LT_WARNING, "%s: invalid selector '%s' dropped", where.c_str(), selector_text.c_str());
        continue;
      }
      // Each selector gets its own copy because the specificity is stamped on the properties
      // themselves, and selectors sharing a block can differ in it.
      rule.properties = properties;
      for (auto& [id, p] : rule.properties) p.specificity = rule.selector.specificity;
      rule.source = source;
      rule.line = line;
      AddRule(std::move(rule));
    }
  }
}

// Appending keeps source order, which breaks ties in MatchRules. The append may move the stored
// rules, so StyleRule pointers handed out earlier must not be used afterwards. The index has to be
// marked stale here, or the new rule would never become a candidate.
void StyleSheetContainer::AddRule(StyleRule rule) {
  for (const auto& c : rule.selector.compounds)
    if (c.first_child || c.last_child || c.only_child || !c.nth_children.empty()) sibling_selectors_ = true;
  for (auto comb : rule.selector.combinators)
    if (comb == Selectors::Combinator::Adjacent || comb == Selectors::Combinator::General) sibling_selectors_ = true;
  rules_.push_back(std::move(rule));
  index_valid_ = false;
}

void StyleSheetContainer::MergeStyleSheetContainer(const StyleSheetContainer& other) {
  // Iterates over a copy, so merging a container into itself does not walk a vector that AddRule
  // is growing. Merged rules land after the existing ones and so follow them at equal specificity.
  for (const StyleRule& r : std::vector<StyleRule>(other.rules_)) AddRule(r);
}

SharedPtr<StyleSheetContainer> StyleSheetContainer::CombineStyleSheetContainer(const StyleSheetContainer& other) const {
  auto combined = std::make_shared<StyleSheetContainer>(*this);
  combined->MergeStyleSheetContainer(other);
  return combined;
}

// Files each rule under one key of its rightmost compound, the part the element itself must fit:
// first id, else first class, else tag, else universal. "ul #x.b" goes under id x alone. Needs a
// selector with at least one compound, which Selectors::Parse guarantees.
void StyleSheetContainer::BuildIndex() const {
  by_id_.clear();
  by_class_.clear();
  by_tag_.clear();
  universal_.clear();
  for (int i = 0; i < static_cast<int>(rules_.size()); ++i) {
    const Selectors::Compound& key = rules_[i].selector.compounds.back();
    if (key.never_matches) continue;
    if (!key.ids.empty()) by_id_[key.ids.front()].push_back(i);
    else if (!key.classes.empty()) by_class_[key.classes.front()].push_back(i);
    else if (!key.tag.empty()) by_tag_[key.tag].push_back(i);
    else universal_.push_back(i);
  }
  index_valid_ = true;
}

// Gathers the rules whose key could fit the element, then runs the full match on those. The result
// is ordered from weakest to strongest: specificities 1024, 1, 1024 at positions 0, 1, 2 come out
// as positions 1, 0, 2. The pointers refer into rules_ and hold until it changes.
void StyleSheetContainer::MatchRules(const Element* element, std::vector<const StyleRule*>& out) const {
  out.clear();
  if (!index_valid_) BuildIndex();
  std::vector<int> candidates = universal_;
  auto add = [&](const std::unordered_map<String, std::vector<int>>& map, const String& key) {
    auto it = map.find(key);
    if (it != map.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
  };
  if (!element->GetId().empty()) add(by_id_, element->GetId());
  for (const String& c : element->GetClassList()) add(by_class_, c);
  add(by_tag_, element->GetTagName());
  // Buckets are appended one after another, so sorting restores rule order across them. Removing
  // duplicates keeps a rule from being listed twice if the class list repeats a name.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (int i : candidates)
    if (Selectors::Matches(rules_[i].selector, element)) out.push_back(&rules_[i]);
  // Candidates are in position order; a stable sort by specificity keeps it within equal specificity.
  std::stable_sort(out.begin(), out.end(), [](const StyleRule* a, const StyleRule* b) {
    return a->selector.specificity < b->selector.specificity;
  });
}

namespace Factory {

// Never returns null: text with errors just yields fewer rules. source_name is used for log
// messages and stored in each rule.
SharedPtr<StyleSheetContainer> InstanceStyleSheetString(const String& text, const String& source_name) {
  auto container = std::make_shared<StyleSheetContainer>();
  container->LoadStyleSheet(text, source_name);
  return container;
}

// Null means that the file could not be read; a readable sheet without usable rules still gives a
// container.
SharedPtr<StyleSheetContainer> InstanceStyleSheetFile(const String& path) {
  String text;
  if (!GetFileInterface()->LoadFile(path, text, FileKind::Markup)) {
    Log::Message(Log::LT_ERROR, "Could not read style sheet '%s'", path.c_str());
    return nullptr;
  }
  return InstanceStyleSheetString(text, path);
}

}  // namespace Factory

}  // namespace Rml
