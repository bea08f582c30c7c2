// The property table, the built-in value parsers and the shorthands.

#include "Internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace Rml {
namespace {

using Detail::ToLower;
using Detail::Trim;

// Splits at top-level whitespace (not inside parentheses or quotes).
StringList SplitValue(std::string_view value) {
  // The value "1px solid rgba(0, 0, 0, 1)" gives three items, because the spaces inside the
  // parentheses are at depth 1. Runs of whitespace produce no empty items, and a blank value
  // produces an empty list, which the shorthand functions below reject.
  StringList out;
  String current;
  int depth = 0;
  char quote = 0;
  bool escaped = false;
  for (char c : value) {
    // Inside a quote each character is kept, including the quotes themselves. The escaped flag
    // flips on a backslash, so \" does not close the quote, while in \\" the second backslash is
    // itself escaped and the quote does close.
    if (quote) {
      current += c;
      if (c == quote && !escaped) quote = 0;
      escaped = !escaped && c == '\\';
      continue;
    }
    // A closing parenthesis at depth 0 is kept as plain text. Letting depth go negative would stop
    // every later space from splitting, since the test below needs depth to be exactly 0.
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(') ++depth;
    else if (c == ')' && depth > 0) --depth;
    if (Detail::IsSpace(c) && depth == 0) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next item is
      // built.
      current.clear();
      continue;
    }
    current += c;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Splits at each comma and trims every item. Empty items are kept, so the count is always the
// number of commas plus one: "a,,b" gives three items and an empty value gives one empty item.
// Callers that check the count, or skip empties, depend on this.
StringList SplitCommas(std::string_view value) {
  StringList out;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    // The loop runs one step past the last character so that the end of the text closes the final
    // item just as a comma does. The size test must come first, or value[i] would be read out of
    // range.
    if (i == value.size() || value[i] == ',') {
      out.emplace_back(Trim(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

// A number followed by an optional unit suffix.
bool ParseNumber(std::string_view text, float& number, String& suffix) {
  text = Trim(text);
  if (text.empty()) return false;
  std::string_view digits = text;
  // std::from_chars accepts a leading minus but not a leading plus, so the plus is dropped here.
  if (digits.front() == '+') digits.remove_prefix(1);
  const char* end = digits.data() + digits.size();
  // from_chars accepts "inf" and "nan"; values here start with a digit, a sign or a dot.
  if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '-' ||
                          digits.front() == '.'))
    return false;
  // Parsing stops at the first character that cannot belong to the number. In "1em" the "e" has no
  // exponent digits after it, so the number is 1 and the rest is "em". A sign lets "-inf" past the
  // check above, and the isfinite test then turns it away.
  auto [ptr, ec] = std::from_chars(digits.data(), end, number);
  if (ec != std::errc() || !std::isfinite(number)) return false;
  // The rest of the text is lowercased but not trimmed: "12PX" gives 12 and "px", while "12 px"
  // gives " px", which matches no unit in the callers.
  suffix = ToLower(std::string_view(ptr, end - ptr));
  return true;
}

// Looks the word up in the parameters that AddParser stored for the property, and keeps the mapped
// integer instead of the text. The input is lowercased but the stored words are not, so words in
// the table must be written in lowercase.
class KeywordParser final : public PropertyParser {
public:
  bool ParseValue(Property& property, const String& value, const ParameterMap& parameters) const override {
    auto it = parameters.find(ToLower(Trim(value)));
    if (it == parameters.end()) return false;
    property = Property(it->second, Unit::KEYWORD);
    return true;
  }
};

// Accepts only a bare number. Any suffix makes it fail, which lets a property list this parser
// first and leave "120%" to a length parser after it.
class NumberParser final : public PropertyParser {
public:
  bool ParseValue(Property& property, const String& value, const ParameterMap&) const override {
    float n = 0;
    String suffix;
    if (!ParseNumber(value, n, suffix) || !suffix.empty()) return false;
    property = Property(n, Unit::NUMBER);
    return true;
  }
};

// Turns a number and its suffix into a value with a unit, without converting between units. Two
// instances exist: "length" refuses percentages and "length_percent" accepts them.
class LengthParser final : public PropertyParser {
public:
  explicit LengthParser(bool percent) : percent_(percent) {}
  bool ParseValue(Property& property, const String& value, const ParameterMap&) const override {
    float n = 0;
    String suffix;
    if (!ParseNumber(value, n, suffix)) return false;
    Unit unit;
    // A number without a unit is accepted only when it is zero, and is stored as 0px. So "0" is
    // valid and "10" is refused.
    if (suffix == "px") unit = Unit::PX;
    else if (suffix == "dp") unit = Unit::DP;
    else if (suffix == "em") unit = Unit::EM;
    else if (suffix == "rem") unit = Unit::REM;
    else if (suffix == "vw") unit = Unit::VW;
    else if (suffix == "vh") unit = Unit::VH;
    else if (suffix == "%" && percent_) unit = Unit::PERCENT;
    else if (suffix.empty() && n == 0) unit = Unit::PX;
    else return false;
    property = Property(n, unit);
    return true;
  }

private:
  bool percent_;
};

// Keeps degrees and radians as written, without converting, so readers must look at the unit. A
// bare 0 becomes 0deg. TransformParser also uses this class directly for rotate().
class AngleParser final : public PropertyParser {
public:
  bool ParseValue(Property& property, const String& value, const ParameterMap&) const override {
    float n = 0;
    String suffix;
    if (!ParseNumber(value, n, suffix)) return false;
    if (suffix == "deg") property = Property(n, Unit::DEG);
    else if (suffix == "rad") property = Property(n, Unit::RAD);
    else if (suffix.empty() && n == 0) property = Property(0.f, Unit::DEG);
    else return false;
    return true;
  }
};

// Quotes are removed from each item of a comma list.
class StringParser final : public PropertyParser {
public:
  bool ParseValue(Property& property, const String& value, const ParameterMap&) const override {
    String joined;
    // The items are joined again with a plain comma and no space, so "Lato", serif becomes
    // Lato,serif.
    for (const String& raw : SplitCommas(value)) {
      std::string_view item = raw;
      if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'') && item.back() == item.front())
        item = item.substr(1, item.size() - 2);
      if (!joined.empty()) joined += ',';
      joined += item;
    }
    property = Property(joined, Unit::STRING);
    return true;
  }
};

// Accepts hex notation, rgb()/rgba() and a fixed list of names. The text is trimmed and lowercased
// once at the entry, so Hex needs only a-f and the names table only lowercase keys.
class ColourParser final : public PropertyParser {
public:
  bool ParseValue(Property& property, const String& raw, const ParameterMap&) const override {
    Colourb c;
    if (!Parse(ToLower(Trim(raw)), c)) return false;
    property = Property(c, Unit::COLOUR);
    return true;
  }

private:
  // Returns -1 for a character that is not a hex digit, which Parse uses to refuse the whole
  // colour.
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  // Reads one rgb()/rgba() component. A percentage is scaled so that 100% is 255, a plain colour
  // channel is taken as 0 to 255, and a plain alpha is taken as 0 to 1. The fraction is cut off:
  // an alpha of 0.5 gives 127.5 and is stored as 127.
  static bool Channel(std::string_view part, bool alpha, byte& out) {
    float n = 0;
    String suffix;
    if (!ParseNumber(part, n, suffix)) return false;
    float v;
    if (suffix == "%") v = n * 2.55f;
    else if (!suffix.empty()) return false;
    else v = alpha ? n * 255.f : n;
    // Clamped as a float: huge or NaN channels must not overflow the conversion.
    out = static_cast<byte>(v >= 255.f ? 255 : v > 0.f ? static_cast<int>(v) : 0);
    return true;
  }
  static bool Parse(const String& v, Colourb& out) {
    if (v.empty()) return false;
    if (v[0] == '#') {
      size_t n = v.size() - 1;
      // Checking the length first also keeps the loop below within the eight slots of digits.
      if (n != 3 && n != 4 && n != 6 && n != 8) return false;
      int digits[8];
      for (size_t i = 0; i < n; ++i)
        if ((digits[i] = Hex(v[i + 1])) < 0) return false;
      // Alpha starts at 255, so the three- and six-digit forms, which never write ch[3], come out
      // opaque.
      byte ch[4] = {0, 0, 0, 255};
      // In the short forms one digit stands for two equal ones, and multiplying by 17 does that:
      // "f" is 15 * 17 = 255, the same as "ff". In the long forms "1a" is 1 * 16 + 10 = 26.
      bool single = n <= 4;
      for (size_t i = 0; i < (single ? n : n / 2); ++i)
        ch[i] = static_cast<byte>(single ? digits[i] * 17 : digits[2 * i] * 16 + digits[2 * i + 1]);
      out = Colourb(ch[0], ch[1], ch[2], ch[3]);
      return true;
    }
    if (v.rfind("rgb", 0) == 0) {
      auto open = v.find('(');
      if (open == String::npos) return false;
      auto close = v.rfind(')');
      std::string_view inner(v);
      // Takes the text between the parentheses. For "rgb(1, 2, 3)" open is 3 and close is 11, so 7
      // characters are taken: "1, 2, 3".
      inner = inner.substr(open + 1, close == String::npos || close < open ? String::npos : close - open - 1);
      StringList parts = SplitCommas(inner);
      bool with_alpha = v.size() > 3 && v[3] == 'a';
      // The count must match the function name exactly: three parts for rgb and four for rgba.
      // This also keeps the loop below inside ch.
      if (parts.size() != (with_alpha ? 4u : 3u)) return false;
      byte ch[4] = {0, 0, 0, 255};
      for (size_t i = 0; i < parts.size(); ++i)
        if (!Channel(parts[i], i == 3, ch[i])) return false;
      out = Colourb(ch[0], ch[1], ch[2], ch[3]);
      return true;
    }
    static const std::unordered_map<String, Colourb> names = {
        {"black", {0, 0, 0}},          {"silver", {192, 192, 192}}, {"gray", {128, 128, 128}},
        {"grey", {128, 128, 128}},     {"white", {255, 255, 255}},  {"maroon", {128, 0, 0}},
        {"red", {255, 0, 0}},          {"orange", {255, 165, 0}},   {"purple", {128, 0, 128}},
        {"fuchsia", {255, 0, 255}},    {"green", {0, 128, 0}},      {"lime", {0, 255, 0}},
        {"olive", {128, 128, 0}},      {"yellow", {255, 255, 0}},   {"navy", {0, 0, 128}},
        {"blue", {0, 0, 255}},         {"teal", {0, 128, 128}},     {"aqua", {0, 255, 255}},
        {"transparent", {0, 0, 0, 0}}, {"whitesmoke", {245, 245, 245}},
    };
    auto it = names.find(v);
    if (it == names.end()) return false;
    out = it->second;
    return true;
  }
};

// Reads a list of functions such as "translate(10px, 5px) rotate(45deg)" into primitives, in the
// order written. One unknown function, wrong argument count or bad argument rejects the whole
// value, so a partly read list is never stored.
class TransformParser final : public PropertyParser {
public:
  bool ParseValue(Property& property, const String& raw, const ParameterMap&) const override {
    String value = ToLower(Trim(raw));
    if (value == "none") {
      // "none" is stored as a null TransformPtr. Code that reads a transform property must test
      // the pointer, as ToString does.
      property = Property(TransformPtr(), Unit::TRANSFORM);
      return true;
    }
    Transform::PrimitiveList primitives;
    std::string_view rest = value;
    // Each pass trims the separators, consumes one "name(args)" through its closing parenthesis
    // and goes on with what is left. The first ')' ends the arguments, so they cannot contain
    // parentheses of their own.
    while (!(rest = Trim(rest)).empty()) {
      auto open = rest.find('(');
      auto close = rest.find(')');
      if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
      String name(Trim(rest.substr(0, open)));
      StringList args = SplitCommas(rest.substr(open + 1, close - open - 1));
      rest.remove_prefix(close + 1);
      if (!Add(name, args, primitives)) return false;
    }
    // Only an empty value gets here without a primitive. It is refused, because "none" is the way
    // to write no transform.
    if (primitives.empty()) return false;
    property = Property(Transform::MakeProperty(std::move(primitives)), Unit::TRANSFORM);
    return true;
  }

private:
  // Lengths inside a transform have their own unit list, separate from LengthParser: px, dp, % and
  // em, plus a bare 0 stored as 0px. A unit added to one list does not appear in the other.
  static bool Length(const String& text, Transforms::NumericValue& out) {
    float n = 0;
    String suffix;
    if (!ParseNumber(text, n, suffix)) return false;
    if (suffix == "px") out = {n, Unit::PX};
    else if (suffix == "dp") out = {n, Unit::DP};
    else if (suffix == "%") out = {n, Unit::PERCENT};
    else if (suffix == "em") out = {n, Unit::EM};
    else if (suffix.empty() && n == 0) out = {0, Unit::PX};
    else return false;
    return true;
  }
  // May write out even when it returns false, as for "2px", so callers must discard the value on
  // failure.
  static bool Number(const String& text, float& out) {
    String suffix;
    return ParseNumber(text, out, suffix) && suffix.empty();
  }
  // Matches on the name and the argument count together, so a known name with the wrong count
  // falls through to the final else and is refused. Empty parentheses still give one empty
  // argument, which then fails to parse as a number.
  static bool Add(const String& name, const StringList& a, Transform::PrimitiveList& out) {
    using namespace Transforms;
    if (name == "translate" && (a.size() == 1 || a.size() == 2)) {
      // With a single argument y keeps its initial 0px, so translate(10px) moves along x only.
      NumericValue x, y{0, Unit::PX};
      if (!Length(a[0], x) || (a.size() == 2 && !Length(a[1], y))) return false;
      out.emplace_back(Translate2D(x, y));
    } else if (name == "translatex" && a.size() == 1) {
      TranslateX t;
      if (!Length(a[0], t.x)) return false;
      out.emplace_back(t);
    } else if (name == "translatey" && a.size() == 1) {
      TranslateY t;
      if (!Length(a[0], t.y)) return false;
      out.emplace_back(t);
    } else if (name == "scale" && (a.size() == 1 || a.size() == 2)) {
      float x = 1, y = 1;
      if (!Number(a[0], x)) return false;
      // With a single argument y follows x: scale(2) is the same as scale(2, 2).
      y = x;
      if (a.size() == 2 && !Number(a[1], y)) return false;
      out.emplace_back(Scale2D(x, y));
    } else if (name == "scalex" && a.size() == 1) {
      ScaleX s;
      if (!Number(a[0], s.x)) return false;
      out.emplace_back(s);
    } else if (name == "scaley" && a.size() == 1) {
      ScaleY s;
      if (!Number(a[0], s.y)) return false;
      out.emplace_back(s);
    } else if (name == "rotate" && a.size() == 1) {
      Property angle;
      // Calls the built-in angle parser directly, so a parser put in place of "angle" through
      // ReplaceParser has no effect on rotate().
      if (!AngleParser().ParseValue(angle, a[0], {})) return false;
      out.emplace_back(Rotate2D(angle.Get<float>(), angle.unit));
    } else {
      return false;
    }
    return true;
  }
};

// ---- Property table ------------------------------------------------------

struct PropertyTable {
  // Indexed by the numeric value of PropertyId. The array never grows, so pointers to its
  // elements, which parsed properties keep in their definition field, stay valid for the life of
  // the table.
  std::array<PropertyDefinition, kNumPropertyIds> definitions;
  std::unordered_map<String, PropertyId> ids;
  // Owns the built-in parsers. They stay here after a replacement, which is how ReplaceParser can
  // bring one back.
  std::unordered_map<String, std::unique_ptr<PropertyParser>> builtin_parsers;
  // The parsers in use, by name. These pointers are not owned: a built-in belongs to the map
  // above, and any other parser must be kept alive by whoever registered it.
  std::unordered_map<String, PropertyParser*> parsers;
  std::set<String> ignored;          // accepted and ignored, one warning each
  std::set<String> ignored_warned;

  PropertyTable();

  // Fills the slot for an id and maps the name to it. The returned reference stays valid across
  // later Add calls, so the constructor can hold it while attaching parsers.
  PropertyDefinition& Add(PropertyId id, const char* name, const char* initial, bool inherited, PropertyClass cls) {
    PropertyDefinition& d = definitions[static_cast<size_t>(id)];
    d.id = id;
    d.name = name;
    d.inherited = inherited;
    d.property_class = cls;
    d.default_value = Property(String(initial), Unit::UNKNOWN);  // parsed once the parsers are in
    ids[name] = id;
    return d;
  }
  // Appends one parser to the property; Parse tries them in the order added. The keywords are a
  // comma list in which a word stands for its position unless it has "=value": "left, center,
  // right" gives 0, 1, 2, and "normal=400, bold=700" gives 400 and 700. Reordering a list
  // therefore changes the stored integers.
  void AddParser(PropertyDefinition& d, const char* parser, const char* keywords = "") {
    PropertyDefinition::ParserRef ref;
    ref.name = parser;
    int index = 0;
    for (const String& k : SplitCommas(keywords)) {
      // The default empty keyword string splits into one empty item, which must not become a
      // keyword.
      if (k.empty()) continue;
      auto eq = k.find('=');
      String word = eq == String::npos ? k : String(Trim(std::string_view(k).substr(0, eq)));
      int value = eq == String::npos ? index : std::stoi(k.substr(eq + 1));
      ref.parameters[word] = value;
      ref.keywords.push_back(word);
      ++index;
    }
    d.parsers.push_back(std::move(ref));
  }
  // The first parser that accepts the value wins. Parsers are looked up by name on every call, so
  // a replaced parser takes effect at once for all properties that use it. out is written only on
  // success.
  bool Parse(const PropertyDefinition& d, const String& value, Property& out) const {
    for (const auto& ref : d.parsers) {
      auto it = parsers.find(ref.name);
      if (it == parsers.end() || !it->second) continue;
      Property p;
      if (it->second->ParseValue(p, value, ref.parameters)) {
        // ToString needs this link to turn a keyword's integer back into its word.
        p.definition = &d;
        out = std::move(p);
        return true;
      }
    }
    return false;
  }
};

PropertyTable::PropertyTable() {
  builtin_parsers["keyword"] = std::make_unique<KeywordParser>();
  builtin_parsers["number"] = std::make_unique<NumberParser>();
  builtin_parsers["length"] = std::make_unique<LengthParser>(false);
  builtin_parsers["length_percent"] = std::make_unique<LengthParser>(true);
  builtin_parsers["angle"] = std::make_unique<AngleParser>();
  builtin_parsers["string"] = std::make_unique<StringParser>();
  builtin_parsers["color"] = std::make_unique<ColourParser>();
  builtin_parsers["transform"] = std::make_unique<TransformParser>();
  // This must run before the defaults are parsed further down, because Parse finds parsers only
  // through this map.
  for (auto& [name, p] : builtin_parsers) parsers[name] = p.get();

  // Each property gets a class that says what it concerns: layout, painting or other.
  constexpr auto L = PropertyClass::Layout, P = PropertyClass::Paint, O = PropertyClass::Other;
  using I = PropertyId;
  auto keyword = [&](PropertyDefinition& d, const char* words) { AddParser(d, "keyword", words); };

  keyword(Add(I::Display, "display", "inline", false, L),
          "none, block, inline, inline-block, flow-root, flex, inline-flex, table, inline-table, table-row, "
          "table-row-group, table-column, table-column-group, table-cell");
  keyword(Add(I::Position, "position", "static", false, L), "static, relative, absolute, fixed");
  // The first pair is written with its type so that the list's element type can be deduced; the
  // others can then use bare braces.
  for (auto [id, name] : {std::pair{I::Top, "top"}, {I::Right, "right"}, {I::Bottom, "bottom"}, {I::Left, "left"},
                          {I::Width, "width"}, {I::Height, "height"}, {I::FlexBasis, "flex-basis"},
                          {I::MarginTop, "margin-top"}, {I::MarginRight, "margin-right"},
                          {I::MarginBottom, "margin-bottom"}, {I::MarginLeft, "margin-left"}}) {
    // Relies on the four margin ids being consecutive in PropertyId, from MarginTop to MarginLeft.
    // Margins default to 0px, while the other properties in this list default to auto.
    bool margin = id >= I::MarginTop && id <= I::MarginLeft;
    auto& d = Add(id, name, margin ? "0px" : "auto", false, L);
    keyword(d, "auto");
    AddParser(d, "length_percent");
  }
  auto& z = Add(I::ZIndex, "z-index", "auto", false, P);
  keyword(z, "auto");
  AddParser(z, "number");
  keyword(Add(I::BoxSizing, "box-sizing", "content-box", false, L), "content-box, border-box");
  // auto: 0, except a flex item's automatic minimum (layout).
  for (auto [id, name] : {std::pair{I::MinWidth, "min-width"}, {I::MinHeight, "min-height"}}) {
    auto& d = Add(id, name, "auto", false, L);
    keyword(d, "auto");
    AddParser(d, "length_percent");
  }
  for (auto [id, name] : {std::pair{I::PaddingTop, "padding-top"}, {I::PaddingRight, "padding-right"},
                          {I::PaddingBottom, "padding-bottom"}, {I::PaddingLeft, "padding-left"},
                          {I::RowGap, "row-gap"}, {I::ColumnGap, "column-gap"}})
    AddParser(Add(id, name, "0px", false, L), "length_percent");
  for (auto [id, name] : {std::pair{I::MaxWidth, "max-width"}, {I::MaxHeight, "max-height"}}) {
    auto& d = Add(id, name, "none", false, L);
    keyword(d, "none");
    AddParser(d, "length_percent");
  }
  for (auto [id, name] : {std::pair{I::BorderTopWidth, "border-top-width"}, {I::BorderRightWidth, "border-right-width"},
                          {I::BorderBottomWidth, "border-bottom-width"}, {I::BorderLeftWidth, "border-left-width"}})
    AddParser(Add(id, name, "0px", false, L), "length");
  for (auto [id, name] : {std::pair{I::BorderTopColor, "border-top-color"}, {I::BorderRightColor, "border-right-color"},
                          {I::BorderBottomColor, "border-bottom-color"}, {I::BorderLeftColor, "border-left-color"}})
    AddParser(Add(id, name, "black", false, P), "color");
  for (auto [id, name] :
       {std::pair{I::BorderTopLeftRadius, "border-top-left-radius"}, {I::BorderTopRightRadius, "border-top-right-radius"},
        {I::BorderBottomRightRadius, "border-bottom-right-radius"},
        {I::BorderBottomLeftRadius, "border-bottom-left-radius"}})
    AddParser(Add(id, name, "0px", false, P), "length_percent");
  AddParser(Add(I::BackgroundColor, "background-color", "transparent", false, P), "color");
  AddParser(Add(I::Color, "color", "white", true, P), "color");
  AddParser(Add(I::ImageColor, "image-color", "white", false, P), "color");
  AddParser(Add(I::Opacity, "opacity", "1", false, P), "number");
  keyword(Add(I::Visibility, "visibility", "visible", true, P), "visible, hidden");
  keyword(Add(I::OverflowX, "overflow-x", "visible", false, L), "visible, hidden, auto, scroll");
  keyword(Add(I::OverflowY, "overflow-y", "visible", false, L), "visible, hidden, auto, scroll");
  AddParser(Add(I::FontFamily, "font-family", "", true, L), "string");
  keyword(Add(I::FontStyle, "font-style", "normal", true, L), "normal, italic");
  auto& weight = Add(I::FontWeight, "font-weight", "normal", true, L);
  // The keywords map to the numeric weights themselves, so "bold" and "700" both hold 700 and
  // differ only in their unit, KEYWORD or NUMBER.
  keyword(weight, "normal=400, bold=700");
  AddParser(weight, "number");
  AddParser(Add(I::FontSize, "font-size", "12px", true, L), "length_percent");
  auto& spacing = Add(I::LetterSpacing, "letter-spacing", "normal", true, L);
  keyword(spacing, "normal");
  AddParser(spacing, "length");
  auto& line_height = Add(I::LineHeight, "line-height", "1.2", true, L);
  // The number parser comes first on purpose. "1.2" and "0" are stored as plain numbers, and
  // values with a unit, such as "120%", fall through to the length parser.
  AddParser(line_height, "number");
  AddParser(line_height, "length_percent");
  keyword(Add(I::TextAlign, "text-align", "left", true, L), "left, right, center, justify");
  keyword(Add(I::TextTransform, "text-transform", "none", true, L), "none, capitalize, uppercase, lowercase");
  keyword(Add(I::WhiteSpace, "white-space", "normal", true, L), "normal, pre, nowrap, pre-wrap, pre-line");
  keyword(Add(I::FlexDirection, "flex-direction", "row", false, L), "row, row-reverse, column, column-reverse");
  keyword(Add(I::FlexWrap, "flex-wrap", "nowrap", false, L), "nowrap, wrap, wrap-reverse");
  keyword(Add(I::JustifyContent, "justify-content", "flex-start", false, L),
          "flex-start, flex-end, center, space-between, space-around, space-evenly");
  keyword(Add(I::AlignItems, "align-items", "stretch", false, L), "flex-start, flex-end, center, baseline, stretch");
  keyword(Add(I::AlignSelf, "align-self", "auto", false, L), "auto, flex-start, flex-end, center, baseline, stretch");
  AddParser(Add(I::FlexGrow, "flex-grow", "0", false, L), "number");
  AddParser(Add(I::FlexShrink, "flex-shrink", "1", false, L), "number");
  AddParser(Add(I::Transform, "transform", "none", false, P), "transform");
  auto& ox = Add(I::TransformOriginX, "transform-origin-x", "50%", false, P);
  keyword(ox, "left, center, right");
  AddParser(ox, "length_percent");
  auto& oy = Add(I::TransformOriginY, "transform-origin-y", "50%", false, P);
  keyword(oy, "top, center, bottom");
  AddParser(oy, "length_percent");
  AddParser(Add(I::Cursor, "cursor", "", true, O), "string");
  keyword(Add(I::PointerEvents, "pointer-events", "auto", true, O), "none, auto");
  keyword(Add(I::Focus, "focus", "auto", true, O), "none, auto");
  keyword(Add(I::TabIndex, "tab-index", "none", false, O), "none, auto");
  for (auto [id, name] : {std::pair{I::NavUp, "nav-up"}, {I::NavRight, "nav-right"}, {I::NavDown, "nav-down"},
                          {I::NavLeft, "nav-left"}}) {
    auto& d = Add(id, name, "none", false, O);
    keyword(d, "none, auto");
    AddParser(d, "string");
  }
  keyword(Add(I::Drag, "drag", "none", false, O), "none, drag, drag-drop, block, clone");

  // Second pass: replaces each initial text with its parsed value, now that all parsers are
  // attached. It calls the member Parse and not ParseInto, because ParseInto goes through Table(),
  // whose static object is still being constructed here.
  for (auto& d : definitions) {
    // Skips slots that no Add call has filled.
    if (d.id == PropertyId::Invalid) continue;
    String initial = d.default_value.Get<String>();
    Property parsed;
    if (!Parse(d, initial, parsed)) parsed = Property(initial, Unit::STRING);  // empty strings
    parsed.definition = &d;
    d.default_value = parsed;
  }

  for (const char* name : {"decorator", "font-effect", "box-shadow", "filter", "backdrop-filter", "mask-image",
                           "transition", "animation", "float", "clear", "vertical-align", "word-break", "clip",
                           "caret-color", "align-content"})
    ignored.insert(name);
}

PropertyTable& Table() {
  // Built on first use, so it does not depend on the initialization order of other static objects.
  // The constructor must not call Table() itself, since re-entering a static's initialization is
  // undefined behaviour.
  static PropertyTable table;
  return table;
}

// ---- Shorthands ----------------------------------------------------------

bool ParseInto(PropertyMap& out, PropertyId id, const String& value) {
  // The id indexes the array without a check, so callers must pass a valid one. On failure out
  // keeps whatever it held for that id.
  const PropertyDefinition& d = Table().definitions[static_cast<size_t>(id)];
  Property p;
  if (!Table().Parse(d, value, p)) return false;
  out[id] = std::move(p);
  return true;
}

// 1–4 values in top, right, bottom, left order.
bool Box(PropertyMap& out, const String& value, std::array<PropertyId, 4> ids) {
  StringList v = SplitValue(value);
  if (v.empty() || v.size() > 4) return false;
  std::array<String, 4> sides;
  // Missing sides are copied from the opposite one: "1px 2px 3px" sets top 1px, right 2px, bottom
  // 3px and left 2px.
  switch (v.size()) {
    case 1: sides = {v[0], v[0], v[0], v[0]}; break;
    case 2: sides = {v[0], v[1], v[0], v[1]}; break;
    case 3: sides = {v[0], v[1], v[2], v[1]}; break;
    default: sides = {v[0], v[1], v[2], v[3]}; break;
  }
  // Sides are collected in a separate map and copied only when all of them parse, so a bad value
  // never leaves out half changed. The other shorthands use the same pattern.
  PropertyMap staged;
  for (int i = 0; i < 4; ++i)
    if (!ParseInto(staged, ids[i], sides[i])) return false;
  for (auto& [id, p] : staged) out[id] = p;
  return true;
}

bool IsBorderStyle(const String& word) {
  static const std::set<String> styles = {"none", "hidden", "solid", "dotted", "dashed",
                                          "double", "groove", "ridge", "inset", "outset"};
  return styles.count(ToLower(word)) != 0;
}

// Width, an optional style keyword (ignored, "none"/"hidden" mean width 0), colour.
bool BorderSides(PropertyMap& out, const String& value, std::initializer_list<int> sides) {
  // Both arrays are in top, right, bottom, left order, and the numbers in sides index them: 0 is
  // top and 3 is left.
  static constexpr PropertyId widths[] = {PropertyId::BorderTopWidth, PropertyId::BorderRightWidth,
                                          PropertyId::BorderBottomWidth, PropertyId::BorderLeftWidth};
  static constexpr PropertyId colours[] = {PropertyId::BorderTopColor, PropertyId::BorderRightColor,
                                           PropertyId::BorderBottomColor, PropertyId::BorderLeftColor};
  StringList v = SplitValue(value);
  if (v.empty() || v.size() > 3) return false;
  PropertyMap staged;
  bool zero_width = false;
  // The tokens may come in any order, since each is tested as a width, then a style, then a
  // colour. The top side's parsers stand in for all four, and the result is copied to each
  // requested side.
  for (const String& token : v) {
    PropertyMap one;
    if (ParseInto(one, PropertyId::BorderTopWidth, token)) {
      for (int s : sides) staged[widths[s]] = one.begin()->second;
    } else if (IsBorderStyle(token)) {
      String w = ToLower(token);
      zero_width = w == "none" || w == "hidden";
    } else if (ParseInto(one, PropertyId::BorderTopColor, token)) {
      for (int s : sides) staged[colours[s]] = one.begin()->second;
    } else {
      return false;
    }
  }
  // Without a width of its own, "border: none" stages 0px for each requested side, which replaces
  // a width set by an earlier declaration.
  if (zero_width && !staged.count(widths[*sides.begin()]))
    for (int s : sides) ParseInto(staged, widths[s], "0px");
  for (auto& [id, p] : staged) {
    // The copied values still point to the definition of the top side they were parsed with, so
    // each one is pointed at its own property here.
    p.definition = &Table().definitions[static_cast<size_t>(id)];
    out[id] = p;
  }
  return true;
}

bool Flex(PropertyMap& out, const String& value) {
  StringList v = SplitValue(ToLower(value));
  String grow, shrink, basis;
  // The one-value forms expand to grow, shrink and basis: "none" is 0 0 auto, "auto" is 1 1 auto,
  // and "2" is 2 1 0%.
  if (v.size() == 1 && v[0] == "none") grow = "0", shrink = "0", basis = "auto";
  else if (v.size() == 1 && v[0] == "auto") grow = "1", shrink = "1", basis = "auto";
  else if (v.size() == 1) grow = v[0], shrink = "1", basis = "0%";
  else if (v.size() == 2) {
    Property probe;
    // The second of two values may be the shrink factor or the basis, and a bare number decides
    // it: "1 2" is 1 2 0%, while "1 100px" is 1 1 100px. A bare 0 counts as the shrink factor.
    if (NumberParser().ParseValue(probe, v[1], {})) grow = v[0], shrink = v[1], basis = "0%";
    else grow = v[0], shrink = "1", basis = v[1];
  } else if (v.size() == 3) grow = v[0], shrink = v[1], basis = v[2];
  else return false;
  PropertyMap staged;
  if (!ParseInto(staged, PropertyId::FlexGrow, grow) || !ParseInto(staged, PropertyId::FlexShrink, shrink) ||
      !ParseInto(staged, PropertyId::FlexBasis, basis))
    return false;
  for (auto& [id, p] : staged) out[id] = p;
  return true;
}

bool Pair(PropertyMap& out, const String& value, PropertyId first, PropertyId second) {
  StringList v = SplitValue(value);
  if (v.empty() || v.size() > 2) return false;
  PropertyMap staged;
  // A single value is used for both properties; with two, the first goes to the first id. So "gap:
  // 4px 8px" sets a row gap of 4px and a column gap of 8px.
  if (!ParseInto(staged, first, v[0]) || !ParseInto(staged, second, v.size() == 2 ? v[1] : v[0])) return false;
  for (auto& [id, p] : staged) out[id] = p;
  return true;
}

bool TransformOrigin(PropertyMap& out, const String& value) {
  StringList v = SplitValue(ToLower(value));
  if (v.empty() || v.size() > 3) return false;  // a third (z) value is accepted and ignored
  String x = v[0], y = v.size() >= 2 ? v[1] : "center";
  // Keywords may be given in either order, so a vertical word in first place or a horizontal one
  // in second place swaps the two. "top" alone starts as x = top, y = center and becomes center,
  // top.
  if (x == "top" || x == "bottom" || y == "left" || y == "right") std::swap(x, y);
  PropertyMap staged;
  if (!ParseInto(staged, PropertyId::TransformOriginX, x) || !ParseInto(staged, PropertyId::TransformOriginY, y))
    return false;
  for (auto& [id, p] : staged) out[id] = p;
  return true;
}

using ShorthandFn = bool (*)(PropertyMap&, const String&);
// Maps each shorthand name to the function that expands it into single properties. The lambdas
// capture nothing, which is what lets them convert to the plain function pointer type.
const std::unordered_map<String, ShorthandFn>& Shorthands() {
  using I = PropertyId;
  static const std::unordered_map<String, ShorthandFn> table = {
      {"margin", [](PropertyMap& o, const String& v) {
         return Box(o, v, {I::MarginTop, I::MarginRight, I::MarginBottom, I::MarginLeft});
       }},
      {"padding", [](PropertyMap& o, const String& v) {
         return Box(o, v, {I::PaddingTop, I::PaddingRight, I::PaddingBottom, I::PaddingLeft});
       }},
      {"border-width", [](PropertyMap& o, const String& v) {
         return Box(o, v, {I::BorderTopWidth, I::BorderRightWidth, I::BorderBottomWidth, I::BorderLeftWidth});
       }},
      {"border-color", [](PropertyMap& o, const String& v) {
         return Box(o, v, {I::BorderTopColor, I::BorderRightColor, I::BorderBottomColor, I::BorderLeftColor});
       }},
      {"border-radius", [](PropertyMap& o, const String& v) {
         // Box fills corners clockwise from the top left, so two values set diagonal pairs: the
         // first goes to top-left and bottom-right, the second to the other two.
         return Box(o, v, {I::BorderTopLeftRadius, I::BorderTopRightRadius, I::BorderBottomRightRadius,
                           I::BorderBottomLeftRadius});
       }},
      {"border", [](PropertyMap& o, const String& v) { return BorderSides(o, v, {0, 1, 2, 3}); }},
      {"border-top", [](PropertyMap& o, const String& v) { return BorderSides(o, v, {0}); }},
      {"border-right", [](PropertyMap& o, const String& v) { return BorderSides(o, v, {1}); }},
      {"border-bottom", [](PropertyMap& o, const String& v) { return BorderSides(o, v, {2}); }},
      {"border-left", [](PropertyMap& o, const String& v) { return BorderSides(o, v, {3}); }},
      {"background", [](PropertyMap& o, const String& v) {
         // "none" is not a colour name, so it is translated to transparent. Any other value must
         // be a single colour.
         return ToLower(Trim(v)) == "none" ? ParseInto(o, I::BackgroundColor, "transparent")
                                           : ParseInto(o, I::BackgroundColor, v);
       }},
      {"flex", Flex},
      {"gap", [](PropertyMap& o, const String& v) { return Pair(o, v, I::RowGap, I::ColumnGap); }},
      {"overflow", [](PropertyMap& o, const String& v) { return Pair(o, v, I::OverflowX, I::OverflowY); }},
      {"transform-origin", TransformOrigin},
  };
  return table;
}

}  // namespace

String Property::ToString() const {
  String number;
  switch (unit) {
    case Unit::COLOUR: {
      Colourb c = value.Get<Colourb>();
      char buf[32];
      std::snprintf(buf, sizeof(buf), "rgba(%d,%d,%d,%d)", c.red, c.green, c.blue, c.alpha);
      return buf;
    }
    case Unit::KEYWORD: {
      int index = value.Get<int>();
      // Searches the keyword lists for a word with the stored integer, so a weight of 700 prints
      // as "bold". Without a definition, or when no word matches, the integer itself is printed.
      if (definition)
        for (const auto& ref : definition->parsers)
          for (const auto& [word, v] : ref.parameters)
            if (v == index && ref.name == "keyword") return word;
      return std::to_string(index);
    }
    case Unit::TRANSFORM: return value.Get<TransformPtr>() ? "transform" : "none";
    default: break;
  }
  // Units that need special text have returned by now. The rest print their value as a string and
  // add the unit's suffix; plain numbers and strings get none.
  number = value.Get<String>();
  switch (unit) {
    case Unit::PX: return number + "px";
    case Unit::DP: return number + "dp";
    case Unit::PERCENT: return number + "%";
    case Unit::EM: return number + "em";
    case Unit::REM: return number + "rem";
    case Unit::VW: return number + "vw";
    case Unit::VH: return number + "vh";
    case Unit::DEG: return number + "deg";
    case Unit::RAD: return number + "rad";
    default: return number;
  }
}

namespace StyleSheetSpecification {

// Finds only single properties, ignoring case. Shorthand names such as "margin" are not in this
// map and return Invalid.
PropertyId GetPropertyId(const String& name) {
  auto it = Table().ids.find(ToLower(name));
  return it == Table().ids.end() ? PropertyId::Invalid : it->second;
}

const String& GetPropertyName(PropertyId id) {
  static const String empty;
  size_t i = static_cast<size_t>(id);
  return i < kNumPropertyIds ? Table().definitions[i].name : empty;
}

// Returns null for id 0 and for ids out of range, so callers can test the pointer instead of
// checking the id first.
const PropertyDefinition* GetPropertyDefinition(PropertyId id) {
  size_t i = static_cast<size_t>(id);
  if (i == 0 || i >= kNumPropertyIds) return nullptr;
  return &Table().definitions[i];
}

// Returns the integer that a parsed KEYWORD property holds, such as 700 for "bold" on font-weight,
// or -1 when the property or the word is unknown.
int GetKeywordIndex(PropertyId id, const String& keyword) {
  const PropertyDefinition* d = GetPropertyDefinition(id);
  if (!d) return -1;
  String k = ToLower(keyword);
  for (const auto& ref : d->parsers) {
    if (ref.name != "keyword") continue;
    auto it = ref.parameters.find(k);
    if (it != ref.parameters.end()) return it->second;
  }
  return -1;
}

PropertyParser* GetParser(const String& name) {
  auto it = Table().parsers.find(name);
  return it == Table().parsers.end() ? nullptr : it->second;
}

bool RegisterParser(const String& name, PropertyParser* parser) {
  // A name already in use is refused, built-in names included; ReplaceParser is the way to change
  // one. The table stores only the pointer, so the parser must outlive its use here.
  if (!parser || Table().parsers.count(name)) return false;
  Table().parsers[name] = parser;
  return true;
}

bool ReplaceParser(const String& name, PropertyParser* parser) {
  auto& s = Table();
  auto it = s.parsers.find(name);
  if (it == s.parsers.end()) return false;
  // A null parser restores the built-in of that name. A name that was added through RegisterParser
  // has no built-in, so the call returns false and its current parser stays.
  if (!parser) {
    auto builtin = s.builtin_parsers.find(name);
    if (builtin == s.builtin_parsers.end()) return false;
    parser = builtin->second.get();
  }
  // Affects only values parsed from now on. Defaults and properties that are already parsed keep
  // their values.
  it->second = parser;
  return true;
}

bool ParsePropertyDeclaration(PropertyMap& out, const String& raw_name, const String& raw_value,
                              const String& where_text) {
  String name = ToLower(Trim(raw_name));
  String value(Trim(raw_value));
  const String where = where_text.empty() ? String() : where_text + ": ";
  auto& s = Table();
  // These names are checked first so that they do not reach the unknown-property warning, which is
  // logged every time. insert reports whether the name is new, so each ignored name is logged once
  // for the life of the table.
  if (s.ignored.count(name)) {
    if (s.ignored_warned.insert(name).second)
      Log::Message(Log::LT_WARNING, "%sProperty '%s' is not supported and is ignored", where.c_str(), name.c_str());
    return false;
  }
  // Shorthands are looked up before single properties, so a name in both tables would be treated
  // as a shorthand.
  auto shorthand = Shorthands().find(name);
  bool ok;
  if (shorthand != Shorthands().end()) {
    ok = shorthand->second(out, value);
  } else {
    PropertyId id = GetPropertyId(name);
    if (id == PropertyId::Invalid) {
      Log::Message(Log::LT_WARNING, "%sUnknown property '%s'", where.c_str(), name.c_str());
      return false;
    }
    ok = ParseInto(out, id, value);
  }
  // A failed declaration leaves out unchanged, since ParseInto and the shorthands write only on
  // success. An earlier valid value for the same property therefore stays in force.
  if (!ok)
    Log::Message(Log::LT_WARNING, "%sInvalid value '%s' for property '%s'", where.c_str(), value.c_str(), name.c_str());
  return ok;
}

// Splits the text at semicolons outside quotes and parentheses and parses each piece in order, so
// a later declaration overrides an earlier one. A bad declaration is logged and skipped, and the
// rest are still read.
void ParseDeclarationList(PropertyMap& out, const String& text, const String& where) {
  size_t start = 0;
  char quote = 0;
  int depth = 0;
  auto declaration = [&](std::string_view decl) {
    decl = Trim(decl);
    if (decl.empty()) return;
    // Only the first colon separates name and value, so the value may contain colons itself.
    auto colon = decl.find(':');
    if (colon == std::string_view::npos) {
      Log::Message(Log::LT_WARNING, "%s%sDeclaration without ':' ignored: '%.*s'", where.c_str(),
                   where.empty() ? "" : ": ", static_cast<int>(decl.size()), decl.data());
      return;
    }
    std::string_view value = Trim(decl.substr(colon + 1));
    auto bang = value.rfind('!');
    // Removes a trailing "!important", with or without a space after the mark, so "red !important"
    // is parsed as "red". The flag is not recorded and gives the declaration no priority.
    if (bang != std::string_view::npos && ToLower(Trim(value.substr(bang + 1))) == "important")
      value = Trim(value.substr(0, bang));
    ParsePropertyDeclaration(out, String(decl.substr(0, colon)), String(value), where);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      // Skips the character after a backslash, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == ';' && depth == 0) {
      // The semicolon is left out of the piece, and the next one starts just after it. Semicolons
      // inside parentheses never get here because depth is above 0.
      declaration(std::string_view(text).substr(start, i - start));
      start = i + 1;
    }
  }
  // The last declaration needs no closing semicolon. After one that does end in a semicolon the
  // rest is blank, and the lambda returns without a warning.
  declaration(std::string_view(text).substr(std::min(start, text.size())));
}

}  // namespace StyleSheetSpecification

}  // namespace Rml
