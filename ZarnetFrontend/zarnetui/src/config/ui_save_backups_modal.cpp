/*
 * Shows the dialog that lists a save's backups and schedules the restore of the one picked.
 * Opening it refills one reused modal; pressing a row leads to confirm_restore, whose action
 * requests the restore and stores the result in pending_outcome. The hidden OutcomeRelay finds
 * that text on its next update, closes the list and opens the outcome prompt. The pointers below
 * are shared by these steps, and elements are created and focused with their own UI context open,
 * hence the opening and closing of contexts around them.
 */
#include "zarnetui/ui_save_backups_modal.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarnet/save_backups.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_save_backup_menu.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

namespace sb = zarnet::save_backups;
namespace menu = config::save_backup_menu;

namespace {

// Opens the outcome prompt on the dialog's next update: the confirmation
// prompt hides itself after its button's action has run.
class OutcomeRelay : public Element {
public:
    OutcomeRelay(ResourceId resource_id, Element* parent) : Element(resource_id, parent, Events(EventType::Update)) {
        // Not displayed, since the element exists just to receive Update events in the modal's
        // context.
        set_display(Display::None);
    }
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "OutcomeRelay"; }
};

// Created by the first open_save_backups_modal and reused from then on; null before that.
Modal* backups_modal = nullptr;
// Sits in the modal's body and is replaced by each fill_modal, which clears that body first.
OutcomeRelay* outcome_relay = nullptr;
// What had the focus when the dialog was opened, valid only together with return_context. It may
// be gone by the time the dialog closes.
Element* return_focus = nullptr;
ContextId return_context;
std::optional<std::string> pending_outcome;  // the outcome prompt's text

// Compares addresses and doesn't read through `element`, so it can be asked about an element that
// has since been destroyed.
bool tree_holds(Element* root, const Element* element) {
    if (root == element) return true;
    for (Element* child : root->get_children()) {
        if (tree_holds(child, element)) return true;
    }
    return false;
}

void close_save_backups_modal() {
    if (backups_modal != nullptr && backups_modal->get_is_open()) backups_modal->close();
}

// Focus goes back where it was, if that element still exists.
void on_dialog_closed() {
    // The pointer is cleared as it is taken, so a second close doesn't move the focus again.
    Element* element = std::exchange(return_focus, nullptr);
    if (element == nullptr || return_context.is_null()) return;
    run_in_context(return_context, [element] {
        // The tree is searched from the root of the reopened context before the pointer is used,
        // because the page behind may have been rebuilt while the dialog was open.
        if (tree_holds(get_current_context().get_root_element(), element)) element->focus();
    });
}

void OutcomeRelay::process_event(const Event& e) {
    if (e.type != EventType::Update || !pending_outcome) return;
    // Emptying pending_outcome makes later updates stop at the check above, so one result opens
    // one prompt.
    const std::string outcome = *std::exchange(pending_outcome, std::nullopt);
    close_save_backups_modal();
    open_info_prompt("Restore a Backup", outcome, "OK", {}, ButtonStyle::Primary);
}

// `save_file`: the save whose backups the list shows.
void confirm_restore(const sb::BackupEntry& backup, const std::filesystem::path& save_file) {
    // The pending flag and the missing number don't matter here, as confirm_text uses only the
    // timestamp and the kind.
    const menu::Entry entry{backup.timestamp, backup.is_pak, false};
    const menu::RestoreTime when = menu::restore_time(sb::restore_target(), save_file);
    // The action runs after this function has returned, so it captures the backup and the path by
    // value.
    open_choice_prompt(
        "Restore a Backup", menu::confirm_text(entry, sb::now(), when), "Restore", "Cancel",
        [backup, save_file] {
            sb::RestoreRequestFailure failure;
            const bool scheduled = sb::request_restore(backup, failure);
            // Asked again: a game may have started since the list was shown.
            pending_outcome =
                menu::outcome_text(scheduled, failure, menu::restore_time(sb::restore_target(), save_file));
            if (backups_modal != nullptr && outcome_relay != nullptr) {
                // The relay belongs to the modal's context, not to the prompt's, so the update is
                // queued with the modal's context open.
                run_in_context(backups_modal->get_context(), [] { outcome_relay->queue_update(); });
            }
        },
        {}, ButtonStyle::Success, ButtonStyle::Danger, true);
}

// Rebuilds the body; returns the element to focus.
Element* fill_modal(ContextId context) {
    Element* body = backups_modal->get_body();
    // The modal is reused, so the rows of the previous opening have to go before new ones are
    // added.
    body->clear_children();
    auto* column = context.create_element<Element>(body, 0u, "div");
    column->set_display(Display::Flex);
    column->set_flex_direction(FlexDirection::Column);
    column->set_width(100.0f, Unit::Percent);
    column->set_padding(20.0f, Unit::Dp);
    column->set_padding_top(4.0f, Unit::Dp);
    column->set_gap(16.0f, Unit::Dp);
    column->set_as_navigation_container(NavigationType::Vertical);
    outcome_relay = context.create_element<OutcomeRelay>(column);

    // Read once, so that the list, the pending marks and the intro all speak of the same save.
    const sb::RestoreTarget target = sb::restore_target();
    const std::filesystem::path& save_file = target.save_file;
    const std::vector<sb::BackupEntry> backups = sb::list_backups(save_file);
    if (backups.empty()) {
        // An empty list has two explanations, which no_backups_text tells apart by this problem:
        // empty means no backup has been made yet, otherwise it says why none can be.
        const menu::NoBackupsText none = menu::no_backups_text(sb::backups_folder_problem(save_file));
        context.create_element<Label>(column, none.title, theme::Typography::LabelMD);
        auto* text = context.create_element<Label>(column, none.text, theme::Typography::Body);
        text->set_color(theme::color::TextDim);
        return nullptr;
    }
    const menu::RestoreTime when = menu::restore_time(target, save_file);
    auto* intro = context.create_element<Label>(
        column, "Pick a backup to restore. Newest first; the restore happens " + menu::restore_time_text(when) + ".",
        theme::Typography::Body);
    intro->set_color(theme::color::TextDim);

    // The save's and the pak image's: both are carried out.
    const std::vector<sb::BackupEntry> pending = sb::pending_restores(save_file);
    std::vector<menu::Entry> entries;
    entries.reserve(backups.size());
    for (const sb::BackupEntry& backup : backups) {
        const bool chosen = std::any_of(pending.begin(), pending.end(),
                                        [&](const sb::BackupEntry& entry) { return entry.backup == backup.backup; });
        // Entries keep the order of `backups`, and menu::rows keeps it too, so index i means the
        // same backup in all three lists.
        entries.push_back({backup.timestamp, backup.is_pak, chosen, backup.number});
    }
    const std::vector<menu::Row> rows = menu::rows(entries, sb::now(), when);

    auto* list = context.create_element<Element>(column, 0u, "div");
    list->set_display(Display::Flex);
    list->set_flex_direction(FlexDirection::Column);
    list->set_width(100.0f, Unit::Percent);
    // A long list scrolls within this height instead of stretching the dialog.
    list->set_max_height(560.0f, Unit::Dp);
    list->set_overflow_y(Overflow::Auto);
    list->set_gap(8.0f, Unit::Dp);
    list->set_padding(4.0f, Unit::Dp);
    list->set_as_navigation_container(NavigationType::Vertical);

    Element* first = nullptr;
    for (size_t i = 0; i < rows.size(); i++) {
        const menu::Row& row = rows[i];
        auto* button = context.create_element<ReportingButton>(list, row.time_text, ButtonStyle::Tertiary,
                                                               ButtonSize::Medium);
        button->set_width(100.0f, Unit::Percent);
        button->set_justify_content(JustifyContent::SpaceBetween);
        // Without this the flex column would squeeze the rows to fit the height limit rather than
        // let them overflow and scroll.
        button->set_flex_shrink(0.0f);
        // Joins what there is to say: just the kind, just the status, or both, as in "Controller
        // Pak - Restores at next start".
        std::string secondary = row.status_text.empty() ? row.kind_text
                                : row.kind_text.empty() ? row.status_text
                                                        : row.kind_text + " - " + row.status_text;
        if (!secondary.empty()) {
            auto* label = context.create_element<Label>(button, secondary, theme::Typography::LabelSM);
            label->set_color(row.status_text.empty() ? theme::color::TextDim : theme::color::Primary);
        }
        // Copies the backup into the callback, because `backups` is local and is gone when the
        // button is pressed.
        button->add_pressed_callback([backup = backups[i], save_file] { confirm_restore(backup, save_file); });
        if (first == nullptr) first = button;
    }
    return first;
}

}  // namespace

void open_save_backups_modal() {
    // The caller's context is closed while the modal is built and may be null if none was open. It
    // is reopened for a moment below to read its focused element.
    const ContextId caller = try_close_current_context();
    return_focus = nullptr;
    return_context = caller;
    if (!caller.is_null()) {
        caller.open();
        return_focus = caller.get_focused_element();
        caller.close();
    }

    // Both branches leave the modal's context open, which the element creation below needs. The
    // callbacks are set just once, with the modal.
    if (backups_modal == nullptr) {
        backups_modal = Modal::create_modal(ModalType::Compact);
        backups_modal->set_on_close_callback(on_dialog_closed);
        backups_modal->get_context().open();
        backups_modal->set_menu_action_callback(MenuAction::Back, close_save_backups_modal, "Back");
    } else {
        backups_modal->get_context().open();
    }
    const ContextId context = backups_modal->get_context();

    Container* left = backups_modal->get_header()->get_left();
    // The header survives between openings, so without clearing, titles and Close buttons would
    // pile up.
    left->clear_children();
    left->set_padding(16.0f, Unit::Dp);
    left->set_padding_left(20.0f, Unit::Dp);
    context.create_element<Label>(left, "Restore a Backup", theme::Typography::Header3);
    Container* right = backups_modal->get_header()->get_right();
    right->clear_children();
    right->set_padding(16.0f, Unit::Dp);
    auto* close_button = context.create_element<Button>(right, "Close", ButtonStyle::Secondary, ButtonSize::Medium);
    close_button->add_pressed_callback(close_save_backups_modal);

    Element* first_row = fill_modal(context);
    // With no backups there is no row to focus, so Close takes the focus and the dialog stays
    // usable with a controller.
    Element* focus_target = first_row != nullptr ? first_row : close_button;
    context.set_autofocus_element(focus_target);
    // Closes the modal's context before the caller's is reopened, so the caller returns to the
    // context it had.
    context.close();
    if (!caller.is_null()) caller.open();

    backups_modal->open();
    run_in_context(context, [focus_target] { focus_target->focus(); });
}

Modal* get_save_backups_modal() { return backups_modal; }

// Drops the pointers without closing or destroying anything; the next opening then creates a new
// modal.
void forget_save_backups_modal_for_tests() {
    backups_modal = nullptr;
    outcome_relay = nullptr;
    return_focus = nullptr;
    return_context = ContextId::null();
    pending_outcome.reset();
}

}  // namespace zarnetui
