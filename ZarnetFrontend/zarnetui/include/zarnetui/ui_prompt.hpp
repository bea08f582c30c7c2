// The shared prompt: one small centred dialog over everything else, in a UI
// context of its own, that asks a question with two buttons (choice), tells
// something with one button (information) or shows a notice without buttons
// (notification). Opening fills in its texts, buttons and actions and shows
// it; a button press runs the stored action and hides it.
//
// Threads: any thread may open or close the prompt (the main thread, UI
// callbacks on the present thread). The UI lock is taken first and the
// prompt's own lock only around handing the stored actions over, never the
// other way round; actions run with the prompt lock released, each at most
// once per opening, so an action may itself open or close a prompt.
#pragma once

#include <functional>
#include <string>

#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_context.hpp"

namespace zarnetui {

class Label;

// Builds the prompt's context; called once when the UI creates its menus.
void init_prompt_context();
// Before init_prompt_context the open calls do nothing.
void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_text,
                        const std::string& cancel_text, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonStyle confirm_style = ButtonStyle::Success,
                        ButtonStyle cancel_style = ButtonStyle::Danger, bool focus_on_cancel = true);
void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_text,
                      std::function<void()> action, ButtonStyle style = ButtonStyle::Danger);
// Stays until closed or replaced.
void open_notification(const std::string& header, const std::string& content);
// Runs the cancel action of a shown prompt and hides it; nothing when none is shown.
void close_prompt();
bool is_prompt_open();
// True inside a cancel action that runs because another prompt replaced its
// prompt (not because a button or close_prompt cancelled it).
bool is_prompt_being_replaced();
// False before init_prompt_context.
bool prompt_exists();
// Forgets the prompt and its actions (the UI's contexts were destroyed).
void forget_prompt_context();

// The prompt's parts, for tests and for the UI state.
struct PromptParts {
    ContextId context;
    Label* header = nullptr;
    Label* content = nullptr;
    Element* button_row = nullptr;
    Button* confirm_button = nullptr;
    Button* cancel_button = nullptr;
};
PromptParts get_prompt_parts();

}  // namespace zarnetui
