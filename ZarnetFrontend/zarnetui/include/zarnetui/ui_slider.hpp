// `Slider`: a number in a range with an optional step, shown as a value
// label and a bar with a handle; set by pointer (press or drag anywhere on
// the bar) and by the left and right keys (one step). Its value is
// ElementValue's double.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Label;
class Clickable;

// The value label's format: Double "%.*f" with the precision, Percent the
// integer part and "%", Integer (and any other value) the integer part.
enum class SliderType : uint32_t { Double = 0, Percent = 1, Integer = 2 };

class Slider : public Element {
public:
    Slider(ResourceId resource_id, Element* parent, SliderType type);

    // Snaps to the step and shows the value; no callbacks. The value is not
    // clamped: only the handle stops at the ends.
    void set_value(double value);
    double get_value() const { return value; }
    // Plain fields: they neither move the handle nor rewrite the label.
    void set_min_value(double v) { min_value = v; }
    double get_min_value() const { return min_value; }
    void set_max_value(double v) { max_value = v; }
    double get_max_value() const { return max_value; }
    void set_step_value(double v) { step_value = v; }
    double get_step_value() const { return step_value; }
    void set_precision(int32_t v) { precision = v; }
    int32_t get_precision() const { return precision; }

    // Called in the order added on every change by the user; must not be empty.
    void add_value_changed_callback(std::function<void(double)> callback);
    void set_focus_callback(std::function<void(bool)> callback);
    // One step up or down, clamped to the range; a step of 0 changes nothing.
    void do_step(bool increase);

    // The pointer at x (pixels) sets the value with callbacks; a bar of no
    // width changes nothing.
    void bar_pressed(float x, float y);
    void bar_dragged(float x, float y, DragPhase phase);
    void circle_dragged(float x, float y, DragPhase phase);
    void update_value_from_mouse(float x);

    ElementValue get_element_value() override { return value; }
    void set_input_value(const ElementValue& value) override;
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Slider"; }

    Label* get_value_label() const { return value_label; }
    Clickable* get_bar() const { return bar; }
    Clickable* get_handle() const { return handle; }

protected:
    void set_value_internal(double v, bool force, bool notify);

    SliderType type;
    Label* value_label = nullptr;
    Clickable* bar = nullptr;
    Clickable* track = nullptr;
    Clickable* handle = nullptr;
    double value = 50.0;
    double min_value = 0.0;
    double max_value = 100.0;
    double step_value = 0.0;
    int32_t precision = 0;
    std::vector<std::function<void(double)>> value_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

}  // namespace zarnetui
