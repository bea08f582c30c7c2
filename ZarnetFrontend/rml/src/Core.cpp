/*
 * Holds the engine-wide state and base services: value conversion, logging, file loading,
 * contexts, plugins and text helpers. One Globals object, reached through G(), keeps the installed
 * interfaces, the contexts and the plugin list. Initialise and Shutdown bracket the plugins'
 * working life, and creating or removing a context notifies the plugins that asked for basic
 * events. GetFileInterface falls back to a built-in reader when none is installed.
 */
#include "Internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace Rml {

// ---- Variant -------------------------------------------------------------

namespace {
// Succeeds only when the whole trimmed text is one number and leaves out untouched otherwise: "
// 1.5 " gives 1.5, but "12px" fails because parsing stops before the end. from_chars accepts no
// leading plus, so one is skipped first, and it ignores the locale.
bool ParseFloat(const String& s, float& out) {
  std::string_view t = Detail::Trim(s);
  if (t.empty()) return false;
  if (t.front() == '+') t.remove_prefix(1);
  float v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return false;
  out = v;
  return true;
}
}  // namespace

bool Variant::GetInto(bool& out) const {
  switch (GetType()) {
    case BOOL: out = std::get<bool>(value_); return true;
    case INT: out = std::get<int>(value_) != 0; return true;
    case FLOAT: out = std::get<float>(value_) != 0; return true;
    case STRING: {
      const String& s = std::get<String>(value_);
      float f = 0;
      if (ParseFloat(s, f)) { out = f != 0; return true; }
      if (s == "true" || s.empty()) { out = true; return true; }  // a valueless attribute is set
      if (s == "false") { out = false; return true; }
      return false;
    }
    default: return false;
  }
}

bool Variant::GetInto(float& out) const {
  switch (GetType()) {
    case BOOL: out = std::get<bool>(value_) ? 1.f : 0.f; return true;
    case INT: out = static_cast<float>(std::get<int>(value_)); return true;
    case FLOAT: out = std::get<float>(value_); return true;
    case STRING: return ParseFloat(std::get<String>(value_), out);
    default: return false;
  }
}

bool Variant::GetInto(double& out) const {
  float f = 0;
  if (!GetInto(f)) return false;
  out = f;
  return true;
}

bool Variant::GetInto(int& out) const {
  // An INT is copied directly because a float cannot hold every int: 16777217 would come back as
  // 16777216.
  if (GetType() == INT) { out = std::get<int>(value_); return true; }
  float f = 0;
  if (!GetInto(f)) return false;
  // The upper bound is exclusive since 2147483648 is one more than the largest int, and casting an
  // out-of-range float is undefined. NaN fails the comparison and is refused too. Fractions are
  // cut towards zero, so 3.9 gives 3.
  if (!(f >= -2147483648.f && f < 2147483648.f)) return false;
  out = static_cast<int>(f);
  return true;
}

bool Variant::GetInto(String& out) const {
  switch (GetType()) {
    case BOOL: out = std::get<bool>(value_) ? "1" : "0"; return true;
    case INT: out = std::to_string(std::get<int>(value_)); return true;
    case FLOAT: {
      std::ostringstream s;
      s << std::get<float>(value_);
      out = s.str();
      return true;
    }
    case STRING: out = std::get<String>(value_); return true;
    default: return false;
  }
}

bool Variant::GetInto(Colourb& out) const {
  if (GetType() != COLOURB) return false;
  out = std::get<Colourb>(value_);
  return true;
}
bool Variant::GetInto(Vector2f& out) const {
  if (GetType() != VECTOR2F) return false;
  out = std::get<Vector2f>(value_);
  return true;
}
bool Variant::GetInto(TransformPtr& out) const {
  if (GetType() != TRANSFORMPTR) return false;
  out = std::get<TransformPtr>(value_);
  return true;
}
bool Variant::GetInto(void*& out) const {
  if (GetType() != VOIDPTR) return false;
  out = std::get<void*>(value_);
  return true;
}

bool Variant::operator==(const Variant& other) const {
  // Transforms are compared by content, since the plain comparison below would tell apart two
  // pointers to equal transforms. For other values the held type must match as well, so INT 1
  // differs from FLOAT 1.
  if (GetType() == TRANSFORMPTR && other.GetType() == TRANSFORMPTR) {
    const auto& a = std::get<TransformPtr>(value_);
    const auto& b = std::get<TransformPtr>(other.value_);
    if (!a || !b) return !a && !b;
    return *a == *b;
  }
  return value_ == other.value_;
}

// ---- Globals -------------------------------------------------------------

namespace {
struct Globals {
  SystemInterface* system_interface = nullptr;
  RenderInterface* render_interface = nullptr;
  FileInterface* file_interface = nullptr;
  std::vector<std::unique_ptr<Context>> contexts;
  // Not owned: plugins are never deleted here, so each must stay alive until it is unregistered or
  // Shutdown clears the list.
  std::vector<Plugin*> plugins;
  std::function<bool()> thread_check;
  bool initialised = false;
};
Globals& G() {
  static Globals g;
  return g;
}
FileInterface& DefaultFileInterface() {
  static FileInterface f;
  return f;
}
}  // namespace

void Log::Message(Type type, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Output longer than 1023 characters is cut; vsnprintf still adds the terminator.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (SystemInterface* s = G().system_interface) {
    s->LogMessage(type, buffer);
  } else if (type <= LT_WARNING) {
    std::fprintf(stderr, "[ui] %s\n", buffer);
  }
}

double SystemInterface::GetElapsedTime() { return 0; }

bool SystemInterface::LogMessage(Log::Type type, const String& message) {
  if (type <= Log::LT_WARNING) std::fprintf(stderr, "[ui] %s\n", message.c_str());
  return true;
}

// Resolves path against the folder of document_path: ui/menu/main.rml with a.png gives
// ui/menu/a.png. A path that starts with a slash, or whose document has no folder part, is taken
// as it is. Segments such as .. are not resolved.
void SystemInterface::JoinPath(String& translated_path, const String& document_path, const String& path) {
  if (!path.empty() && path.front() == '/') {
    translated_path = path;
    return;
  }
  auto slash = document_path.find_last_of('/');
  translated_path = slash == String::npos ? path : document_path.substr(0, slash + 1) + path;
}

std::size_t FileInterface::MaxFileSize(FileKind kind) {
  switch (kind) {
    case FileKind::Markup: return std::size_t(8) << 20;
    case FileKind::Image: return std::size_t(16) << 20;
    case FileKind::Font: return std::size_t(64) << 20;
  }
  return 0;
}

namespace {
const char* FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Markup: return "document or style sheet";
    case FileKind::Image: return "image";
    case FileKind::Font: return "font";
  }
  return "file";
}
}  // namespace

bool FileInterface::LoadFile(const String& path, String& out, FileKind kind) {
  // Non-blocking, so that naming a pipe cannot hold the UI up at open().
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const std::size_t limit = MaxFileSize(kind);
  // Closes the descriptor itself, so from here on every return must either go through refuse or
  // close fd.
  auto refuse = [&](const String& reason) {
    ::close(fd);
    Log::Message(Log::LT_WARNING, "Refused to read %s \"%s\": %s", FileKindName(kind), path.c_str(), reason.c_str());
    return false;
  };
  struct stat info {};
  // The open descriptor is queried, not the path, so the checks apply to the very file that is
  // read below even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return refuse("its type cannot be read");
  if (S_ISDIR(info.st_mode)) return refuse("it is a folder");
  if (!S_ISREG(info.st_mode)) return refuse("it is not a regular file");
  const auto over_limit = [&](std::uint64_t size) {
    return refuse("it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " allowed");
  };
  if (std::uint64_t(info.st_size) > limit) return over_limit(std::uint64_t(info.st_size));
  // Read up to one byte past the limit: the file may grow while it is read.
  String text(std::size_t(info.st_size), '\0');
  std::size_t used = 0;
  for (;;) {
    // A full buffer is either over the limit or grows: doubled, at least 4096 bytes, at most limit
    // + 1. A Markup file of exactly 8388608 bytes gets one spare byte, the next read returns 0 and
    // it is accepted; if that byte fills, the file is refused.
    if (used == text.size()) {
      if (text.size() > limit) return over_limit(text.size());
      text.resize(std::min(limit + 1, std::max<std::size_t>(text.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    used += std::size_t(n);
  }
  ::close(fd);
  text.resize(used);
  out = std::move(text);
  return true;
}

bool Initialise() {
  Globals& g = G();
  if (g.initialised) return true;
  // Set before the callbacks, so that a plugin registered from inside OnInitialise is started by
  // RegisterPlugin; the loop below runs over a copied list and would miss it.
  g.initialised = true;
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_BASIC)) p->OnInitialise();
  return true;
}

// Contexts go first, while the plugins are still listed and can receive OnContextDestroy. The
// plugin list is emptied at the end, so plugins must be registered again before another
// Initialise.
void Shutdown() {
  Globals& g = G();
  while (!g.contexts.empty()) RemoveContext(g.contexts.back()->GetName());
  Detail::ReleaseAllTextures();
  if (g.initialised)
    for (Plugin* p : Detail::PluginsFor(Plugin::EVT_BASIC)) p->OnShutdown();
  g.plugins.clear();
  g.initialised = false;
}

void SetSystemInterface(SystemInterface* s) { G().system_interface = s; }
SystemInterface* GetSystemInterface() { return G().system_interface; }
void SetRenderInterface(RenderInterface* r) { G().render_interface = r; }
RenderInterface* GetRenderInterface() { return G().render_interface; }
void SetFileInterface(FileInterface* f) { G().file_interface = f; }
FileInterface* GetFileInterface() { return G().file_interface ? G().file_interface : &DefaultFileInterface(); }

Context* CreateContext(const String& name, Vector2i dimensions) {
  Detail::CheckThread("CreateContext");
  if (GetContext(name)) {
    Log::Message(Log::LT_WARNING, "Context \"%s\" already exists", name.c_str());
    return nullptr;
  }
  Globals& g = G();
  g.contexts.push_back(std::make_unique<Context>(name, dimensions));
  Context* c = g.contexts.back().get();
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_BASIC)) p->OnContextCreate(c);
  return c;
}

Context* GetContext(const String& name) {
  for (auto& c : G().contexts)
    if (c->GetName() == name) return c.get();
  return nullptr;
}

int GetNumContexts() { return static_cast<int>(G().contexts.size()); }

bool RemoveContext(const String& name) {
  auto& list = G().contexts;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c->GetName() == name; });
  if (it == list.end()) return false;
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_BASIC)) p->OnContextDestroy(it->get());
  // Taken out of the list before it is destroyed, so GetContext cannot find a half-destroyed
  // context while its destructor runs.
  std::unique_ptr<Context> doomed = std::move(*it);
  list.erase(it);
  doomed.reset();
  return true;
}

// Null and repeated plugins are ignored. One that arrives after Initialise gets OnInitialise at
// once, since the loop there has already run.
void RegisterPlugin(Plugin* plugin) {
  if (!plugin) return;
  auto& list = G().plugins;
  if (std::find(list.begin(), list.end(), plugin) != list.end()) return;
  list.push_back(plugin);
  if (G().initialised && (plugin->GetEventClasses() & Plugin::EVT_BASIC)) plugin->OnInitialise();
}

void UnregisterPlugin(Plugin* plugin) {
  auto& list = G().plugins;
  list.erase(std::remove(list.begin(), list.end(), plugin), list.end());
}

void SetThreadCheck(std::function<bool()> check) { G().thread_check = std::move(check); }

namespace Detail {

// Returns a copy, so a callback may register or unregister plugins without invalidating the
// caller's loop. A plugin unregistered during that loop is still called from the copy.
std::vector<Plugin*> PluginsFor(int event_class) {
  std::vector<Plugin*> out;
  for (Plugin* p : G().plugins)
    if (p->GetEventClasses() & event_class) out.push_back(p);
  return out;
}

// With no check installed nothing is tested. A failed check is logged even where NDEBUG removes
// the assert, and the call then carries on.
void CheckThread(const char* entry_point) {
  const auto& check = G().thread_check;
  if (check && !check()) {
    Log::Message(Log::LT_ASSERT, "%s called without the UI lock", entry_point);
    assert(false && "UI engine called without the UI lock");
  }
}

String ToLower(std::string_view text) {
  String out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace Detail

namespace Markup {
// Each character is replaced in a single pass, so the ampersands written here are not escaped
// again. Single quotes stay as they are, so attribute values must be wrapped in double quotes, as
// AppendRML does.
String Escape(const String& text) {
  String out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace Markup

}  // namespace Rml
