/*
 * Converts between UTF-8 bytes and code points and changes letter case from small tables. The
 * string functions go through Map, which decodes a code point, passes it to a function and encodes
 * the result, so malformed input turns into U+FFFD instead of stopping the conversion. ToLower and
 * ToUpper read the same tables in opposite directions, so a changed range affects both. Case
 * mapping is one code point to one and ignores locale.
 */
#include <zrml/FontEngineInterface.h>

namespace Rml::StringUtilities {

// Needs pos < text.size(). Each path advances pos by at least one byte, which lets callers loop to
// the end. After an error only the lead byte is skipped, so E2 41 gives U+FFFD and then 'A'.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte_at(pos);
  int length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + std::size_t(length) > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    unsigned char c = byte_at(pos + std::size_t(i));
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // The minimum is looked up by sequence length, so C0 80, which decodes to 0, is refused as a
  // two-byte form.
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += std::size_t(length);
  return cp;
}

void AppendUtf8(String& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

namespace {
// Ranges where upper and lower case alternate: even (or odd) upper, next lower.
struct PairRange {
  char32_t first, last;  // first upper-case code point and last lower-case one
};
// Parity counts from the start of each range, so a range may begin on an odd code point: 0x0139
// pairs with 0x013A. The gaps hold code points that break the alternation, such as 0x0130 and
// 0x0131.
constexpr PairRange kPairs[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177}, {0x0179, 0x017E},
    {0x03D8, 0x03EF}, {0x0460, 0x0481}, {0x048A, 0x04BF}, {0x04C1, 0x04CE}, {0x04D0, 0x052F},
};
// Ranges with a fixed offset between upper (u..u+n) and lower.
struct OffsetRange {
  char32_t upper_first, upper_last;
  int offset;  // lower = upper + offset
};
// The split at 0x00D7 leaves out the multiplication sign, and with the offset also the division
// sign at 0x00F7.
constexpr OffsetRange kOffsets[] = {
    {'A', 'Z', 32},         {0x00C0, 0x00D6, 32},   {0x00D8, 0x00DE, 32},  {0x0391, 0x03A1, 32},
    {0x03A3, 0x03AB, 32},   {0x0388, 0x038A, 37},   {0x038E, 0x038F, 63},  {0x0410, 0x042F, 32},
    {0x0400, 0x040F, 80},
};
struct Single {
  char32_t upper, lower;
};
constexpr Single kSingles[] = {{0x0178, 0x00FF}, {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x04C0, 0x04CF}};
}  // namespace

char32_t ToLower(char32_t cp) {
  if (cp < 'A') return cp;
  for (const auto& r : kOffsets)
    if (cp >= r.upper_first && cp <= r.upper_last) return cp + char32_t(r.offset);
  for (const auto& r : kPairs)
    if (cp >= r.first && cp < r.last && (cp - r.first) % 2 == 0) return cp + 1;
  for (const auto& s : kSingles)
    if (cp == s.upper) return s.lower;
  // One-way: ToUpper turns 'i' into a plain 'I'.
  if (cp == 0x0130) return 'i';
  return cp;
}

char32_t ToUpper(char32_t cp) {
  if (cp < 'a') return cp;
  for (const auto& r : kOffsets) {
    char32_t lf = r.upper_first + char32_t(r.offset), ll = r.upper_last + char32_t(r.offset);
    if (cp >= lf && cp <= ll) return cp - char32_t(r.offset);
  }
  for (const auto& r : kPairs)
    if (cp > r.first && cp <= r.last && (cp - r.first) % 2 == 1) return cp - 1;
  for (const auto& s : kSingles)
    if (cp == s.lower) return s.upper;
  // These have no way back through ToLower; 0x03A3, for instance, becomes 0x03C3 and not the final
  // sigma.
  switch (cp) {
    case 0x0131: return 'I';
    case 0x017F: return 'S';
    case 0x03C2: return 0x03A3;  // final sigma
    case 0x00B5: return 0x039C;  // micro sign
    default: return cp;
  }
}

namespace {
template <typename F>
String Map(std::string_view text, F&& f) {
  String out;
  out.reserve(text.size());
  // DecodeUtf8 moves pos, hence no increment here.
  for (std::size_t pos = 0; pos < text.size();) AppendUtf8(out, f(DecodeUtf8(text, pos)));
  return out;
}
}  // namespace

String ToUpper(std::string_view text) { return Map(text, [](char32_t c) { return ToUpper(c); }); }
String ToLower(std::string_view text) { return Map(text, [](char32_t c) { return ToLower(c); }); }

// Only the first character after a space is raised and the rest is kept, so "big-red DOG" becomes
// "Big-red DOG". The flag carries over between calls, which relies on Map going through the text
// in order.
String Capitalize(std::string_view text) {
  bool word_start = true;
  return Map(text, [&](char32_t c) {
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xA0;
    char32_t out = word_start && !space ? ToUpper(c) : c;
    word_start = space;
    return out;
  });
}

}  // namespace Rml::StringUtilities
