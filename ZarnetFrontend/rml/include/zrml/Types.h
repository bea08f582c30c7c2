#pragma once
// Value types shared by every part of the document engine: strings, vectors,
// colours, matrices, the tagged Variant used for attributes and event
// parameters, and the owning element pointer.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Rml {

using String = std::string;
using StringList = std::vector<String>;
using byte = std::uint8_t;
template <typename T>
using SharedPtr = std::shared_ptr<T>;
template <typename T>
using UniquePtr = std::unique_ptr<T>;

template <typename T>
struct Vector2 {
  T x{};
  T y{};
  constexpr Vector2() = default;
  constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(T s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vector2&) const = default;
};
using Vector2f = Vector2<float>;
using Vector2i = Vector2<int>;

// 8-bit straight-alpha colour.
struct Colourb {
  byte red = 0, green = 0, blue = 0, alpha = 255;
  constexpr Colourb() = default;
  constexpr Colourb(byte r, byte g, byte b, byte a = 255) : red(r), green(g), blue(b), alpha(a) {}
  constexpr bool operator==(const Colourb&) const = default;
};

// Column-major 4x4 matrix, as SetTransform hands it to the render interface.
struct Matrix4f {
  float data[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Matrix4f Identity() { return {}; }
  const float* Data() const { return data; }
  bool operator==(const Matrix4f&) const = default;
};

class Transform;
using TransformPtr = SharedPtr<Transform>;

// Tagged value of attributes, event parameters and properties. Numeric
// reads convert between bool, int and float; strings parse as numbers.
class Variant {
public:
  enum Type : std::uint8_t { NONE, BOOL, INT, FLOAT, STRING, COLOURB, VECTOR2F, TRANSFORMPTR, VOIDPTR };

  Variant() = default;
  Variant(bool v) : value_(v) {}
  Variant(int v) : value_(v) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(static_cast<float>(v)) {}
  Variant(const char* v) : value_(String(v)) {}
  Variant(String v) : value_(std::move(v)) {}
  Variant(Colourb v) : value_(v) {}
  Variant(Vector2f v) : value_(v) {}
  Variant(TransformPtr v) : value_(std::move(v)) {}
  Variant(void* v) : value_(v) {}

  Type GetType() const { return static_cast<Type>(value_.index()); }

  template <typename T>
  T Get(T default_value = T()) const {
    T out = default_value;
    GetInto(out);
    return out;
  }
  bool GetInto(bool& out) const;
  bool GetInto(int& out) const;
  bool GetInto(float& out) const;
  bool GetInto(double& out) const;
  bool GetInto(String& out) const;
  bool GetInto(Colourb& out) const;
  bool GetInto(Vector2f& out) const;
  bool GetInto(TransformPtr& out) const;
  bool GetInto(void*& out) const;

  bool operator==(const Variant& other) const;

private:
  std::variant<std::monostate, bool, int, float, String, Colourb, Vector2f, TransformPtr, void*> value_;
};

using Dictionary = std::unordered_map<String, Variant>;
using ElementAttributes = Dictionary;
using XMLAttributes = Dictionary;

class Element;
class ElementDocument;
class Context;
class ElementInstancer;

// Owning element pointer. Its deleter hands the element back to the
// instancer that made it; while an event is being dispatched destruction is
// deferred to the end of the outermost dispatch.
struct ElementDeleter {
  void operator()(Element* element) const;
};
using ElementPtr = std::unique_ptr<Element, ElementDeleter>;
using ElementList = std::vector<Element*>;

namespace Log {
enum Type { LT_ALWAYS = 0, LT_ERROR, LT_ASSERT, LT_WARNING, LT_INFO, LT_DEBUG };
// printf-style; goes to the system interface, or to stderr when none is set.
void Message(Type type, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace Log

}  // namespace Rml
