/*
 * Holds whatever the UI library asks of its host in public fields: a test drives the library, then
 * reads them. Nothing here resets them, so lists and counts grow for the object's whole life.
 */
#pragma once
// A system interface for tests: a manual clock, recorded log lines and
// recorded cursor, clipboard, keyboard and composition calls.

#include <zrml/Interfaces.h>

#include <string>
#include <vector>

namespace zrml_testing {

class TestSystemInterface : public Rml::SystemInterface {
public:
  // Time stands still until a test calls Advance or sets `now`, so timed behaviour does not depend
  // on the machine's speed.
  double GetElapsedTime() override { return now; }
  void Advance(double seconds) { now += seconds; }

  bool LogMessage(Rml::Log::Type type, const Rml::String& message) override {
    log.push_back(message);
    // Goes by enum order: a type numbered below LT_ERROR counts as an error too.
    if (type <= Rml::Log::LT_ERROR) ++errors;
    return true;
  }
  void SetMouseCursor(const Rml::String& cursor_name) override { cursors.push_back(cursor_name); }
  void SetClipboardText(const Rml::String& text) override {
    clipboard = text;
    clipboard_writes.push_back(text);
  }
  // Reads back the last text set; a test may also preset `clipboard` directly, which leaves
  // `clipboard_writes` untouched.
  void GetClipboardText(Rml::String& text) override {
    text = clipboard;
    ++clipboard_reads;
  }
  void ActivateKeyboard(Rml::Vector2f caret_position, float line_height) override {
    keyboard_active = true;
    // std::to_string gives floats six decimals: "activate 10.000000,20.000000 16.000000".
    keyboard_calls.push_back("activate " + std::to_string(caret_position.x) + "," +
                             std::to_string(caret_position.y) + " " + std::to_string(line_height));
  }
  void DeactivateKeyboard() override {
    keyboard_active = false;
    keyboard_calls.push_back("deactivate");
  }
  void EndComposition() override { ++compositions_ended; }

  // Number of recorded log lines containing `part`.
  int LogCount(const std::string& part) const {
    int n = 0;
    // A line counts once however often it holds `part`.
    for (const auto& line : log) n += line.find(part) != std::string::npos;
    return n;
  }

  double now = 0;
  std::vector<std::string> log;
  int errors = 0;
  std::vector<std::string> cursors;
  std::string clipboard;
  std::vector<std::string> clipboard_writes;
  int clipboard_reads = 0;
  bool keyboard_active = false;
  std::vector<std::string> keyboard_calls;
  int compositions_ended = 0;
};

}  // namespace zrml_testing
