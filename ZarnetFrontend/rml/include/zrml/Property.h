#pragma once
// Properties: ids, units, values, transforms, parsers and the property table.

#include <zrml/Types.h>

#include <array>
#include <optional>

namespace Rml {

enum class Unit : std::uint8_t {
  UNKNOWN = 0,  // a value without unit; lengths with it compute to 0
  KEYWORD,
  STRING,
  COLOUR,
  NUMBER,
  PX,
  DP,
  PERCENT,
  EM,
  REM,
  VW,
  VH,
  DEG,
  RAD,
  TRANSFORM,
};

enum class PropertyId : std::uint8_t {
  Invalid = 0,
  Display, Position, Top, Right, Bottom, Left, ZIndex, BoxSizing,
  Width, Height, MinWidth, MinHeight, MaxWidth, MaxHeight,
  MarginTop, MarginRight, MarginBottom, MarginLeft,
  PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
  BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth,
  BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor,
  BorderTopLeftRadius, BorderTopRightRadius, BorderBottomRightRadius, BorderBottomLeftRadius,
  BackgroundColor, Color, ImageColor, Opacity, Visibility, OverflowX, OverflowY,
  FontFamily, FontStyle, FontWeight, FontSize, LetterSpacing, LineHeight,
  TextAlign, TextTransform, WhiteSpace,
  FlexDirection, FlexWrap, JustifyContent, AlignItems, AlignSelf, FlexGrow, FlexShrink, FlexBasis,
  RowGap, ColumnGap, Transform, TransformOriginX, TransformOriginY,
  Cursor, PointerEvents, Focus, TabIndex, NavUp, NavRight, NavDown, NavLeft, Drag,
  NumDefinedIds,
};
constexpr std::size_t kNumPropertyIds = static_cast<std::size_t>(PropertyId::NumDefinedIds);

namespace Transforms {
struct NumericValue {
  float number = 0;
  Unit unit = Unit::PX;
  bool operator==(const NumericValue&) const = default;
};
struct TranslateX { NumericValue x; bool operator==(const TranslateX&) const = default; };
struct TranslateY { NumericValue y; bool operator==(const TranslateY&) const = default; };
struct Translate2D {
  NumericValue x, y;
  Translate2D() = default;
  Translate2D(float x_, float y_, Unit unit = Unit::PX) : x{x_, unit}, y{y_, unit} {}
  Translate2D(NumericValue x_, NumericValue y_) : x(x_), y(y_) {}
  bool operator==(const Translate2D&) const = default;
};
struct ScaleX { float x = 1; bool operator==(const ScaleX&) const = default; };
struct ScaleY { float y = 1; bool operator==(const ScaleY&) const = default; };
struct Scale2D {
  float x = 1, y = 1;
  Scale2D() = default;
  Scale2D(float x_, float y_) : x(x_), y(y_) {}
  explicit Scale2D(float xy) : x(xy), y(xy) {}
  bool operator==(const Scale2D&) const = default;
};
struct Rotate2D {
  NumericValue angle{0, Unit::DEG};
  Rotate2D() = default;
  Rotate2D(float value, Unit unit = Unit::DEG) : angle{value, unit} {}
  bool operator==(const Rotate2D&) const = default;
};
}  // namespace Transforms

// One function of a transform list.
struct TransformPrimitive {
  enum class Type : std::uint8_t { TranslateX, TranslateY, Translate2D, ScaleX, ScaleY, Scale2D, Rotate2D };
  using Value = std::variant<Transforms::TranslateX, Transforms::TranslateY, Transforms::Translate2D,
                             Transforms::ScaleX, Transforms::ScaleY, Transforms::Scale2D, Transforms::Rotate2D>;
  Value primitive;

  template <typename T>
  TransformPrimitive(T p) : primitive(std::move(p)) {}
  Type GetType() const { return static_cast<Type>(primitive.index()); }
  bool operator==(const TransformPrimitive&) const = default;
};

class Transform {
public:
  using PrimitiveList = std::vector<TransformPrimitive>;
  Transform() = default;
  explicit Transform(PrimitiveList primitives) : primitives_(std::move(primitives)) {}
  static TransformPtr MakeProperty(PrimitiveList primitives) { return std::make_shared<Transform>(std::move(primitives)); }

  const PrimitiveList& GetPrimitives() const { return primitives_; }
  PrimitiveList& GetPrimitives() { return primitives_; }
  void AddPrimitive(const TransformPrimitive& p) { primitives_.push_back(p); }
  void ClearPrimitives() { primitives_.clear(); }
  bool operator==(const Transform&) const = default;

private:
  PrimitiveList primitives_;
};

struct PropertyDefinition;

// A specified value: a Variant with its unit. Two properties are equal when
// unit and value are.
class Property {
public:
  Property() = default;
  template <typename T>
  Property(T value, Unit unit_, int specificity_ = -1) : value(std::move(value)), unit(unit_), specificity(specificity_) {}

  template <typename T>
  T Get() const { return value.Get<T>(); }
  String ToString() const;
  bool operator==(const Property& o) const { return unit == o.unit && value == o.value; }

  Variant value;
  Unit unit = Unit::UNKNOWN;
  int specificity = -1;  // -1 local; sheet rules carry theirs
  const PropertyDefinition* definition = nullptr;
};

using PropertyMap = std::map<PropertyId, Property>;
using ParameterMap = std::unordered_map<String, int>;

// Turns declaration text into a property value. Registered by name in the
// StyleSheetSpecification; definitions refer to parsers by that name, so a
// replaced parser is used by every property declared with it.
class PropertyParser {
public:
  virtual ~PropertyParser() = default;
  // Returns true and fills `property` on success; leaves it unchanged on failure.
  virtual bool ParseValue(Property& property, const String& value, const ParameterMap& parameters) const = 0;
};

enum class PropertyClass : std::uint8_t { Layout, Paint, Other };

struct PropertyDefinition {
  struct ParserRef {
    String name;
    ParameterMap parameters;
    StringList keywords;  // keyword order for GetKeywordIndex
  };
  PropertyId id = PropertyId::Invalid;
  String name;
  bool inherited = false;
  PropertyClass property_class = PropertyClass::Other;
  Property default_value;
  std::vector<ParserRef> parsers;
};

namespace StyleSheetSpecification {
PropertyId GetPropertyId(const String& name);
const String& GetPropertyName(PropertyId id);
const PropertyDefinition* GetPropertyDefinition(PropertyId id);
// Index (or, for font-weight, the weight) a keyword of that property parses to; -1 when not a keyword of it.
int GetKeywordIndex(PropertyId id, const String& keyword);
PropertyParser* GetParser(const String& name);
// Adds a parser under a new name; false when the name exists.
bool RegisterParser(const String& name, PropertyParser* parser);
// Points every property declared with the parser of that name at `parser`
// (nullptr restores the built-in one). The caller keeps ownership.
bool ReplaceParser(const String& name, PropertyParser* parser);
// Parses one declaration (shorthands expand) into `out`; logs and returns
// false for unknown names and unparsable values, leaving `out` unchanged.
// `where` ("sheet:line") prefixes the messages.
bool ParsePropertyDeclaration(PropertyMap& out, const String& name, const String& value, const String& where = {});
// Parses "name: value; name: value" declarations; invalid ones are dropped.
void ParseDeclarationList(PropertyMap& out, const String& text, const String& where = {});
}  // namespace StyleSheetSpecification

}  // namespace Rml
