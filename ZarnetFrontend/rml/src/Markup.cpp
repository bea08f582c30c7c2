// Tolerant markup parser. The UI's markup is HTML-like rather than XML:
// valueless attributes, entities, stray '<' and unbalanced tags all occur in
// text that comes from outside, so nothing here rejects input. Nesting is
// flattened past a fixed depth so that no later recursion grows without bound.

#include "Internal.h"

namespace Rml {
namespace {

// Bound on the stack of open elements. An element opened past it is still created, but its
// children join the same container it did, so they become its siblings.
constexpr size_t kMaxDepth = 256;

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-';
}
bool IsVoidTag(const String& tag) { return tag == "br" || tag == "img" || tag == "input"; }

// Writes one to four bytes depending on the size of the code point. U+00A0 takes the second
// branch: 0xC0 | 2 and 0x80 | 0x20 give the bytes C2 A0. Nothing is checked here; DecodeEntity has
// already refused surrogates and values above 0x10FFFF.
void AppendUtf8(String& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the entity at text[pos] == '&' into `out`; returns the characters
// consumed. Unknown or malformed entities stay literal.
size_t DecodeEntity(std::string_view text, size_t pos, String& out) {
  // The semicolon must be among the 12 characters after '&', so a name has at most 11. An '&' at
  // the very end works too: substr accepts a start equal to the length and yields an empty view,
  // so the '&' stays literal.
  size_t offset = text.substr(pos + 1, 12).find(';');  // bounded: no rescans on '&'-heavy text
  if (offset == std::string_view::npos) {
    out += '&';
    return 1;
  }
  size_t semicolon = pos + 1 + offset;
  std::string_view name = text.substr(pos + 1, semicolon - pos - 1);
  // Counts both the '&' and the ';'. For "&lt;" at position 0 the offset is 2, the semicolon is at
  // 3 and 4 characters are consumed.
  size_t consumed = semicolon - pos + 1;
  if (name == "lt") out += '<';
  else if (name == "gt") out += '>';
  else if (name == "amp") out += '&';
  else if (name == "quot") out += '"';
  else if (name == "apos") out += '\'';
  else if (name == "nbsp") AppendUtf8(out, 0xA0);
  else if (name.size() >= 2 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    // Skips "#" or "#x". "&#x;" leaves no digits, so ok starts out false and the entity stays
    // literal.
    std::string_view digits = name.substr(hex ? 2 : 1);
    unsigned long cp = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else { ok = false; break; }
      cp = cp * (hex ? 16 : 10) + d;
      // Tested after each digit rather than at the end, so cp stays small enough that the next
      // multiplication cannot overflow.
      if (cp > 0x10FFFF) { ok = false; break; }
    }
    // NUL and the surrogate range have no place in UTF-8 text. Returning 1 consumes the '&' alone,
    // and the rest of the entity is then read as ordinary characters.
    if (!ok || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += '&';
      return 1;
    }
    AppendUtf8(out, static_cast<unsigned>(cp));
  } else {
    out += '&';
    return 1;
  }
  return consumed;
}

String DecodeEntities(std::string_view text) {
  String out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') i += DecodeEntity(text, i, out);
    else out += text[i++];
  }
  return out;
}

// Holds a view and plain pointers, so the text, the root and the document must outlive it. Run's
// loop collects characters in pending_ and hands each '<' to Tag, which flushes that text before
// it acts. Each turn of the loop consumes at least one character, which is what guarantees it
// ends.
class MarkupParser {
public:
  MarkupParser(Element* root, std::string_view text, ElementDocument* document)
      : root_(root), text_(text), document_(document) {}

  void Run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '<') {
        // When Tag returns false it has not moved pos_ or flushed, so the '<' simply joins the
        // text around it, as in "a < b".
        if (!Tag()) {
          pending_ += '<';
          ++pos_;
        }
      } else if (c == '&') {
        pos_ += DecodeEntity(text_, pos_, pending_);
      } else {
        pending_ += c;
        ++pos_;
      }
    }
    FlushText();
  }

private:
  // The tag name to match on closing, and the element that receives children. Past kMaxDepth the
  // container is an ancestor and not the tag's own element.
  struct Open {
    String tag;
    Element* container;
  };

  Element* Container() const { return stack_.empty() ? root_ : stack_.back().container; }
  bool StartsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  // Turns the collected text into one text node under the current container. It must run before
  // the stack changes, or the text would land in the wrong element.
  void FlushText() {
    if (pending_.empty()) return;
    // A moved-from string has an unspecified value, so the clear() below is what leaves pending_
    // empty.
    String text = std::move(pending_);
    pending_.clear();
    if (in_head_) return;
    // Formatting between <rml>, <head> and <body> and around top-level blocks is not content.
    if (document_ && stack_.empty() && Detail::Trim(text).empty()) return;
    ElementPtr node = Factory::InstanceElement(Container(), "#text", "#text", {});
    // If the factory gives nothing, or an element of another class, the cast yields null and the
    // text is dropped.
    if (auto* t = dynamic_cast<ElementText*>(node.get())) {
      t->SetText(text);
      Container()->AppendChild(std::move(node));
    }
  }

  // Handles the construct at '<'; false when it is plain text.
  bool Tag() {
    std::string_view rest = text_.substr(pos_);
    // Tested before the general "<!" case, because a comment may contain '>': "<!-- a > b -->"
    // would otherwise end after "a". An unterminated comment takes the rest of the input.
    if (rest.substr(0, 4) == "<!--") {
      FlushText();
      size_t end = text_.find("-->", pos_ + 4);
      pos_ = end == std::string_view::npos ? text_.size() : end + 3;
      return true;
    }
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
      FlushText();
      size_t end = text_.find('>', pos_);
      pos_ = end == std::string_view::npos ? text_.size() : end + 1;
      return true;
    }
    // A letter must follow "</", so "</3" stays text. Whatever stands between the name and '>' is
    // skipped.
    if (rest.size() >= 3 && rest[1] == '/' && IsNameStart(rest[2])) {
      FlushText();
      pos_ += 2;
      String name = Name();
      size_t end = text_.find('>', pos_);
      pos_ = end == std::string_view::npos ? text_.size() : end + 1;
      Close(name);
      return true;
    }
    if (rest.size() >= 2 && IsNameStart(rest[1])) {
      FlushText();
      ++pos_;
      String name = Name();
      XMLAttributes attributes;
      bool self_closing = Attributes(attributes);
      OpenTag(name, attributes, self_closing);
      return true;
    }
    return false;
  }

  String Name() {
    size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    return Detail::ToLower(text_.substr(start, pos_ - start));
  }

  // Reads attributes up to and including '>'; true for "/>".
  bool Attributes(XMLAttributes& out) {
    // Running out of input ends the tag as if it were not self-closing.
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (Detail::IsSpace(c)) { ++pos_; continue; }
      if (c == '>') { ++pos_; return false; }
      if (c == '/') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '>') { ++pos_; return true; }
        continue;
      }
      size_t start = pos_;
      while (pos_ < text_.size() && !Detail::IsSpace(text_[pos_]) && text_[pos_] != '=' && text_[pos_] != '>' &&
             text_[pos_] != '/')
        ++pos_;
      // Only '=' can get here, since spaces, '>' and '/' are handled above. Without the step
      // forward the loop would never end.
      if (pos_ == start) { ++pos_; continue; }  // a lone '=' or similar
      String name = Detail::ToLower(text_.substr(start, pos_ - start));
      size_t after_name = pos_;
      while (pos_ < text_.size() && Detail::IsSpace(text_[pos_])) ++pos_;
      String value;
      if (pos_ < text_.size() && text_[pos_] == '=') {
        ++pos_;
        while (pos_ < text_.size() && Detail::IsSpace(text_[pos_])) ++pos_;
        value = Value();
      } else {
        // No '=' followed, so the attribute keeps an empty value. In "<input disabled name=x>" the
        // look ahead past the space finds 'n', and reading resumes right after "disabled".
        pos_ = after_name;
      }
      out.emplace(std::move(name), Variant(std::move(value)));
    }
    return false;
  }

  String Value() {
    String out;
    if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
      char quote = text_[pos_++];
      // Inside quotes '>', '/' and the other quote character are plain content. Without a closing
      // quote the value runs to the end of the input.
      while (pos_ < text_.size() && text_[pos_] != quote) {
        if (text_[pos_] == '&') pos_ += DecodeEntity(text_, pos_, out);
        else out += text_[pos_++];
      }
      if (pos_ < text_.size()) ++pos_;
      return out;
    }
    // An unquoted value ends at "/>" too, so <br clear=all/> self-closes.
    while (pos_ < text_.size() && !Detail::IsSpace(text_[pos_]) && text_[pos_] != '>' &&
           !(text_[pos_] == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '>')) {
      if (text_[pos_] == '&') pos_ += DecodeEntity(text_, pos_, out);
      else out += text_[pos_++];
    }
    return out;
  }

  // Text up to "</tag" (case-insensitive), consumed with the closing tag.
  String RawText(const String& tag) {
    String close = "</" + tag;
    size_t start = pos_;
    size_t i = pos_;
    while (i < text_.size()) {
      // The test for '<' comes first so that a slice is lowered only where a closing tag could
      // begin.
      if (text_[i] == '<' && Detail::ToLower(text_.substr(i, close.size())) == close) break;
      ++i;
    }
    String raw(text_.substr(start, i - start));
    size_t end = i < text_.size() ? text_.find('>', i) : std::string_view::npos;
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    return raw;
  }

  // In document mode the rml, head and body tags create no elements: body's attributes go to the
  // document itself, and its content is added straight to the root. In fragment mode these names
  // are ordinary elements.
  void OpenTag(const String& name, const XMLAttributes& attributes, bool self_closing) {
    if (document_) {
      if (name == "rml") return;
      if (name == "head") {
        in_head_ = !self_closing;
        return;
      }
      if (name == "body") {
        in_head_ = false;
        document_->SetAttributes(attributes);
        return;
      }
      // Nothing in the head becomes an element, and tags not handled here are ignored. Attributes
      // has already consumed the '>', so RawText starts exactly at the content of the style or
      // title.
      if (in_head_) {
        auto attribute = [&](const char* key) {
          auto it = attributes.find(key);
          return it == attributes.end() ? String() : it->second.Get<String>();
        };
        if (name == "link" && Detail::ToLower(attribute("type")) == "text/rcss")
          document_->AddSheetSource({true, attribute("href")});
        else if (name == "style" && !self_closing)
          document_->AddSheetSource({false, RawText(name)});
        else if (name == "title" && !self_closing)
          document_->SetTitle(DecodeEntities(RawText(name)));
        return;
      }
    }
    Element* container = Container();
    ElementPtr element = Factory::InstanceElement(container, name, name, attributes);
    if (!element) return;
    Element* added = container->AppendChild(std::move(element));
    // Void and self-closed elements get no stack entry; otherwise the content that follows would
    // become their children.
    if (!added || self_closing || IsVoidTag(name)) return;
    // With 256 entries already open, the next element is still appended to the innermost
    // container, but its entry names that container again, so nesting stops growing while closing
    // tags still match.
    stack_.push_back({name, stack_.size() >= kMaxDepth ? container : added});
    ++open_count_[name];
  }

  void Close(const String& name) {
    if (document_ && (name == "rml" || name == "body")) return;
    if (document_ && name == "head") {
      in_head_ = false;
      return;
    }
    // Stray closing tags are common in outside text; the count keeps them from scanning the stack.
    auto open = open_count_.find(name);
    if (open == open_count_.end() || open->second == 0) return;
    // The count above proves that a match is on the stack. Entries above it are closed as well, so
    // "</b>" in "<b><i>x</b>" ends both i and b.
    while (!stack_.empty()) {
      String tag = std::move(stack_.back().tag);
      stack_.pop_back();
      --open_count_[tag];
      if (tag == name) return;
    }
  }

  Element* root_;
  std::string_view text_;
  ElementDocument* document_;
  size_t pos_ = 0;
  String pending_;
  std::vector<Open> stack_;
  // Number of stack_ entries per tag name. It must change together with stack_, as OpenTag and
  // Close do, or Close would miss a match or empty the stack searching for one.
  std::unordered_map<String, size_t> open_count_;
  // Set in document mode only. While it is set, FlushText discards text.
  bool in_head_ = false;
};

}  // namespace

namespace Detail {
// A null document_mode parses a fragment, in which whitespace between top-level elements is kept
// as text. New nodes are appended after the children that parent already has.
void ParseMarkup(Element* parent, std::string_view markup, ElementDocument* document_mode) {
  MarkupParser(parent, markup, document_mode).Run();
}
}  // namespace Detail

}  // namespace Rml
