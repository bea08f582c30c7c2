/*
 * Builds the mod list screen: rows that can be selected and dragged, a details panel, a footer,
 * and a modal with the selected mod's options. Rows report to ModMenu by index, and that index
 * addresses `mods`, `entry_buttons` and `entry_offsets` alike, so the three must stay in the same
 * order. A refresh rebuilds the rows from the mod system, while the end of a drag only refills
 * them. The free functions reach the live menu through with_menu, which takes the UI state lock
 * and opens the settings context first; update_mod_list then only marks a refresh, which the next
 * Update event carries out. Opening the mods folder runs a separate program whose outcome returns
 * to the main thread.
 */
#include "zarnetui/ui_mod_menu.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "velmoor/game_status.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/renderer_services.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_mod_details_panel.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_utils.hpp"

// posix_spawnp takes the environment as an argument; passing this one lets the opener inherit the
// variables of the running process.
extern char** environ;

namespace zarnetui {

namespace {

// Height a gap opens to during a drag. It equals a row's height: the 120 dp thumbnail plus 4 dp of
// padding above and below.
constexpr float entry_height_dp = 128.0f;
// At this speed a full gap of 128 dp opens or closes in 0.128 seconds.
constexpr float spacer_speed_dp_per_s = 1000.0f;
// Closer to the target than this, a spacer takes the exact height and stops asking for updates.
constexpr float spacer_snap_dp = 0.01f;

// The live menu, or null. It is set near the end of the constructor and cleared by the destructor,
// so users load it once and test that copy.
std::atomic<ModMenu*> mod_menu{nullptr};
// A rescan asked for while no menu existed (an install commits before the
// Mods tab has built its menu): the next menu's first list rescans.
std::atomic<bool> rescan_without_menu{false};

// Malformed texture-pack switches already reported (mod id, option id).
std::mutex reported_mutex;
std::set<std::pair<std::string, std::string>> reported;
// Null until create_mod_config_modal or init_mod_config_modal runs. It is kept apart from the
// menu, and its contents are replaced each time a mod is configured.
std::atomic<Modal*> mod_config_modal{nullptr};

std::atomic<FolderOpenListener> folder_open_listener{nullptr};

// Main thread: one open by the default opener has ended. A failure is told
// with the folder's path, so the user can open it by hand.
void folder_open_finished(const std::filesystem::path& folder, const std::string& problem) {
    // An empty problem stands for success: no box is shown and the listener receives true.
    if (!problem.empty()) {
        const std::string text =
            "The mods folder could not be opened: " + problem + ".\n\nIt is here, to open by hand:\n" + folder.string();
        message_box(text.c_str());
    }
    if (FolderOpenListener listener = folder_open_listener.load()) listener(folder, problem.empty());
}

// Any thread: the outcome goes to the main thread (the opener's child may end
// long after the click).
void report_folder_open(const std::filesystem::path& folder, std::string problem) {
    // The lambda owns copies of both values, because the reporting thread may have ended, and its
    // locals with it, before the main thread runs this.
    file::dispatch_on_ui_thread(
        [folder, problem = std::move(problem)] { folder_open_finished(folder, problem); });
}

void open_with_xdg_open(const std::filesystem::path& mods_folder) {
    const std::string program = "xdg-open";
    // With no folder there is nothing to hand to the opener, so this is reported as a failure and
    // no process is started.
    if (mods_folder.empty()) {
        report_folder_open(mods_folder, "the program has no data folder");
        return;
    }
    // An absolute path cannot be taken for one of the opener's options.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(mods_folder, ec);
    // The error_code overload does not throw; if the path cannot be made absolute, it is passed on
    // as it was given.
    if (ec) folder = mods_folder;
    const std::string argument = folder.string();
    // The path is one argument of the program itself: no shell reads it.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    // The program is looked up in PATH. The result is the error number itself, not -1 with errno,
    // which is why strerror takes `error` below.
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        report_folder_open(folder, error == ENOENT ? program + " was not found (it comes with xdg-utils)"
                                                   : program + " could not be started (" + std::strerror(error) + ")");
        return;
    }
    // Reap the opener without holding up the UI; its status says whether the
    // folder opened.
    std::thread([pid, folder, program] {
        int status = 0;
        pid_t waited = 0;
        do {
            // A signal can interrupt the wait with EINTR before the child has ended. Without the
            // retry the child would stay unreaped and its status unread.
            waited = waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        std::string problem;
        // `status` holds a result only if waitpid returned this pid. Exit status 0 matches neither
        // branch, so `problem` stays empty and the open counts as a success.
        if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            // Status 3, for example, gives "xdg-open ended with status 3 (no program to open
            // folders was found)".
            const int code = WEXITSTATUS(status);
            problem = program + " ended with status " + std::to_string(code);
            // The opener's documented statuses that say what the user can do.
            if (code == 2) problem += " (the folder does not exist)";
            if (code == 3) problem += " (no program to open folders was found)";
        } else if (waited == pid && WIFSIGNALED(status)) {
            problem = program + " was ended by signal " + std::to_string(WTERMSIG(status));
        }
        report_folder_open(folder, std::move(problem));
    }).detach();
}

// Never null: set_folder_opener puts the default back when given null, so open_mods_folder can
// call it without a test.
std::atomic<FolderOpener> folder_opener{open_with_xdg_open};

// A mod the user did not switch on still shows as enabled when it is auto-enabled.
bool mod_shown_enabled(const std::string& mod_id) {
    return zarnet::mods::is_mod_enabled(mod_id) || zarnet::mods::is_mod_auto_enabled(mod_id);
}

// The base of a ModMenu: refuses before anything is built when no game id is set.
ResourceId require_game_mod_id(ResourceId resource_id) {
    // ModMenu calls this in its base initializer, so the throw comes before the Element base and
    // the children exist and nothing has to be undone.
    if (get_game_mod_id().empty()) {
        throw std::runtime_error("ModMenu created before game mod ID was set. call update_game_mod_id() first.");
    }
    return resource_id;
}

}  // namespace

// create_mod_list queues the image bytes under this string, and the rows and the details panel use
// it as their source. All of them must take it from here or the thumbnail will not be found.
std::string generate_thumbnail_src_for_mod(const std::string& mod_id) { return mod_thumbnail_source(mod_id); }

// ---- ModEntryView -------------------------------------------------------------------

ModEntryView::ModEntryView(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, Events(EventType::Update)) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    set_padding(4.0f, Unit::Dp);
    set_border_left_width(2.0f, Unit::Dp);
    set_border_color(theme::color::WhiteA5);
    set_background_color(theme::color::WhiteA5);
    set_cursor(Cursor::Pointer);
    set_color(theme::color::Text);

    // The state styles are members because add_style takes their addresses and they are changed
    // later, as focus_style is on each pulse. The combined checked and hover style is for a row in
    // both states at once.
    checked_style.set_border_color(theme::color::BorderSolid);
    checked_style.set_color(theme::color::White);
    checked_style.set_background_color(theme::color::WhiteA20);
    hover_style.set_border_color(theme::color::BorderHard);
    checked_hover_style.set_border_color(theme::color::Text);
    focus_style.set_border_color(theme::color::SecondaryA80);
    add_style(&checked_style, checked_state);
    add_style(&hover_style, hover_state);
    add_style(&checked_hover_style, {checked_state, hover_state});
    add_style(&focus_style, focus_state);

    ContextId context = get_current_context();
    thumbnail_image = context.create_element<Image>(this, "");
    thumbnail_image->set_width(120.0f, Unit::Dp);
    thumbnail_image->set_height(120.0f, Unit::Dp);
    // The minimum size matches the size, so a long text beside it in the flex row cannot squeeze
    // the thumbnail.
    thumbnail_image->set_min_width(120.0f, Unit::Dp);
    thumbnail_image->set_min_height(120.0f, Unit::Dp);
    thumbnail_image->set_background_color(theme::color::BGOverlay);

    body = context.create_element<Element>(this);
    body->set_width_auto();
    body->set_margin_left(16.0f, Unit::Dp);
    body->set_padding_top(8.0f, Unit::Dp);
    body->set_padding_bottom(8.0f, Unit::Dp);
    // The text column is capped at the thumbnail's height and the overflow hidden. A long
    // description is cut off rather than making the row taller than the gaps a drag opens.
    body->set_max_height(120.0f, Unit::Dp);
    body->set_overflow_y(Overflow::Hidden);
    name_label = context.create_element<Label>(body, LabelStyle::Large);
    description_label = context.create_element<Label>(body, LabelStyle::Normal);
    description_label->set_margin_top(4.0f, Unit::Dp);
    description_label->set_color(theme::color::TextDim);
}

ModEntryView::~ModEntryView() = default;

void ModEntryView::set_mod_details(const zarnet::mods::ModDetails& details) {
    name_label->set_text(details.display_name);
    description_label->set_text(details.short_description);
}

void ModEntryView::set_mod_thumbnail(const std::string& src) { thumbnail_image->set_src(src); }

// A disabled mod is only dimmed to half opacity; its row can still be selected and dragged.
void ModEntryView::set_mod_enabled(bool enabled) { set_opacity(enabled ? 1.0f : 0.5f); }

void ModEntryView::set_selected(bool selected) { set_style_enabled(checked_state, selected); }

void ModEntryView::set_focused(bool focused) {
    // The update queued below starts the pulse. On a lost focus that update finds the state off
    // and queues nothing more.
    set_style_enabled(focus_state, focused);
    queue_update();
}

void ModEntryView::process_event(const Event& e) {
    // The pulse keeps itself going: each Update while focused sets a new colour and queues the
    // next one. The first Update after the focus is lost ends the chain.
    if (e.type == EventType::Update && is_style_enabled(focus_state)) {
        focus_style.set_color(get_pulse_color(750));
        // Changing focus_style alone does not touch the element; the styles have to be applied
        // again for the new colour to show.
        apply_styles();
        queue_update();
    }
}

// ---- ModEntryButton -----------------------------------------------------------------

ModEntryButton::ModEntryButton(ResourceId resource_id, Element* parent, uint32_t index)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Drag)),
      index(index) {
    set_width(100.0f, Unit::Percent);
    set_drag(Drag::Drag);
    enable_focus();
    set_tab_index_auto();
    // The looks of a row live in a separate view, so the menu can show the same view, without a
    // button, as the copy that floats under the pointer during a drag.
    view = get_current_context().create_element<ModEntryView>(this);
}

ModEntryButton::~ModEntryButton() = default;

void ModEntryButton::set_mod_selected_callback(std::function<void(uint32_t)> callback) {
    selected_callback = std::move(callback);
}

void ModEntryButton::set_mod_drag_callback(std::function<void(uint32_t, const EventDrag&)> callback) {
    drag_callback = std::move(callback);
}

void ModEntryButton::set_mod_details(const zarnet::mods::ModDetails& details) { view->set_mod_details(details); }
void ModEntryButton::set_mod_thumbnail(const std::string& src) { view->set_mod_thumbnail(src); }
void ModEntryButton::set_mod_enabled(bool enabled) { view->set_mod_enabled(enabled); }

// The selected row is also the primary focus of its list, so the two marks must be moved together.
void ModEntryButton::set_selected(bool selected) {
    view->set_selected(selected);
    set_as_primary_focus(selected);
}

void ModEntryButton::set_focused(bool focused) {
    view->set_focused(focused);
    if (focused) scroll_into_view(false);
}

void ModEntryButton::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Focus: {
        // A lost focus reports the index too: moving on to the panel keeps the mod selected.
        const bool active = std::get<EventFocus>(e.variant).active;
        // Selection follows the focus. The menu stores no pointer to the row here, only the index
        // it was created with, which stays right because reordering refills rows instead of moving
        // them.
        if (selected_callback) selected_callback(index);
        set_focused(active);
        break;
    }
    case EventType::Hover: view->set_style_enabled(hover_state, std::get<EventHover>(e.variant).active); break;
    case EventType::Drag:
        if (drag_callback) drag_callback(index, std::get<EventDrag>(e.variant));
        break;
    default: break;
    }
}

// ---- ModEntrySpacer -----------------------------------------------------------------

ModEntrySpacer::ModEntrySpacer(ResourceId resource_id, Element* parent) : Element(resource_id, parent) {
    set_border_width(theme::border.width, Unit::Dp);
    set_border_color(theme::color::Transparent);
    apply_height();
}

ModEntrySpacer::~ModEntrySpacer() = default;

void ModEntrySpacer::apply_height() { set_height(height, Unit::Dp); }

// Without animation the height jumps at once. An update still queued from an earlier animation
// then finds no distance left and changes nothing.
void ModEntrySpacer::set_target_height(float new_height, bool animate) {
    target_height = new_height;
    if (!animate) {
        height = target_height;
        apply_height();
        return;
    }
    // The clock starts at this call. Otherwise the first step would count the time since the last
    // animation and could jump straight to the target.
    last_time_us = ui_clock_now();
    check_height_distance();
}

// Ends the animation or asks for one more frame; process_event calls it after each step, so
// updates stop once the target is reached.
void ModEntrySpacer::check_height_distance() {
    if (std::fabs(target_height - height) < spacer_snap_dp) {
        height = target_height;
        apply_height();
    } else {
        queue_update();
    }
}

// Changes only the colours that mark the drop place. The height is set separately, so a spacer
// that is closing can already be unmarked.
void ModEntrySpacer::set_active(bool is_active) {
    active = is_active;
    if (active) {
        set_border_color(theme::color::PrimaryL);
        set_background_color(theme::color::PrimaryL, 63);
    } else {
        set_border_color(theme::color::Transparent);
        set_background_color(theme::color::Transparent);
    }
}

void ModEntrySpacer::process_event(const Event& e) {
    if (e.type != EventType::Update) return;
    const int64_t now = ui_clock_now();
    // Times are in microseconds. A clock that went backwards counts as no time passed, so the
    // height cannot move away from its target.
    const double elapsed = std::max(0.0, static_cast<double>(now - last_time_us) / 1e6);
    last_time_us = now;
    const float step = static_cast<float>(spacer_speed_dp_per_s * elapsed);
    const float distance = target_height - height;
    // The step is clamped so it never passes the target. After 16 ms it is 16 dp: from 0 towards
    // 128 the height becomes 16, and with 10 dp left it becomes 128. copysign makes the same step
    // work for closing.
    height = std::fabs(distance) <= step ? target_height : height + std::copysign(step, distance);
    apply_height();
    check_height_distance();
}

// ---- ModMenu ----------------------------------------------------------------------------

ModMenu::ModMenu(ResourceId resource_id, Element* parent)
    : Element(require_game_mod_id(resource_id), parent), game_mod_id(get_game_mod_id()) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::Center);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);

    ContextId context = get_current_context();
    body = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
    body->set_as_navigation_container(NavigationType::Horizontal);
    body->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    body->set_width(100.0f, Unit::Percent);
    body->set_height(100.0f, Unit::Percent);

    list_column = context.create_element<Container>(body, FlexDirection::Column, JustifyContent::FlexStart);
    list_column->set_display(Display::Block);
    list_column->set_as_navigation_container(NavigationType::Vertical);
    list_column->set_as_primary_focus(true);
    list_column->set_flex_basis(100.0f, Unit::Percent);
    list_column->set_height(100.0f, Unit::Percent);
    list_column->set_background_color(theme::color::BGShadow);
    list_column->set_border_bottom_left_radius(16.0f, Unit::Dp);
    list_scroll = context.create_element<ScrollContainer>(list_column, ScrollDirection::Vertical);

    details_panel = context.create_element<ModDetailsPanel>(body);
    // The panel is a descendant of this menu, and its callbacks act on whichever mod is selected
    // when they run, not on one fixed here.
    details_panel->set_mod_toggled_callback([this](bool enabled) { mod_toggled(enabled); });
    details_panel->set_mod_configure_pressed_callback([this] { mod_configure_requested(); });

    empty_notice = context.create_element<Container>(this, FlexDirection::Column, JustifyContent::SpaceBetween);
    empty_notice->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    empty_notice->set_display(Display::None);
    // With SpaceBetween, the empty elements before and after the label take the two ends and leave
    // the text in the middle.
    context.create_element<Element>(empty_notice);
    context.create_element<Label>(empty_notice, "You have no mods. Go get some!", LabelStyle::Huge);
    context.create_element<Element>(empty_notice);

    // The mods the last scan left out, one line each; the menu may be built
    // long after the scan at start-up, so the lines come from the mod system.
    refused_notice = context.create_element<Container>(this, FlexDirection::Column, JustifyContent::FlexStart);
    refused_notice->set_display(Display::None);
    refused_notice->set_flex(0.0f, 0.0f);
    refused_notice->set_width(100.0f, Unit::Percent);
    refused_notice->set_max_height(160.0f, Unit::Dp);
    refused_notice->set_overflow_y(Overflow::Auto);
    refused_notice->set_padding(16.0f, Unit::Dp);
    refused_notice->set_padding_left(20.0f, Unit::Dp);
    refused_notice->set_gap(8.0f, Unit::Dp);
    refused_notice->set_text_align(TextAlign::Left);
    refused_notice->set_color(theme::color::Warning);
    refused_notice->set_background_color(theme::color::WarningA5);
    refused_notice->set_border_top_width(theme::border.width, Unit::Dp);
    refused_notice->set_border_top_color(theme::color::BorderSoft);

    footer = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_align_items(AlignItems::Center);
    footer->set_background_color(theme::color::BGShadow);
    footer->set_border_top_width(theme::border.width, Unit::Dp);
    footer->set_border_top_color(theme::color::BorderSoft);
    footer->set_padding(20.0f, Unit::Dp);
    footer->set_gap(20.0f, Unit::Dp);
    footer->set_border_bottom_left_radius(16.0f, Unit::Dp);
    footer->set_border_bottom_right_radius(16.0f, Unit::Dp);
    install_button = context.create_element<Button>(footer, "Install Mods", ButtonStyle::Primary);
    install_button->add_pressed_callback([this] { open_install_dialog(); });
    Element* push = context.create_element<Element>(footer);
    // This empty element takes the free width of the footer, which moves the buttons after it to
    // the right edge.
    push->set_flex(1.0f, 0.0f);
    refresh_button =
        context.create_element<IconButton>(footer, "icons/Reset.svg", ButtonStyle::Secondary, IconButtonSize::Large);
    refresh_button->add_pressed_callback([this] { refresh_mods(true); });
    open_folder_button = context.create_element<Button>(footer, "Open Mods Folder", ButtonStyle::Tertiary);
    open_folder_button->add_pressed_callback([] { open_mods_folder(); });

    floating_view = context.create_element<ModEntryView>(this);
    floating_view->set_display(Display::None);
    floating_view->set_position(Position::Absolute);
    floating_view->set_selected(true);

    // The configuration modal is made with the settings modal (a new context
    // cannot be made in the middle of this context's update pass).
    mod_menu = this;
    // This comes last because the refresh fills the list, the panel and the notices built above.
    // The exchange takes a waiting rescan and clears it, so the next menu does not scan for the
    // same request again.
    refresh_mods(rescan_without_menu.exchange(false));
}

ModMenu::~ModMenu() {
    ModMenu* self = this;
    // Clears the pointer only if it still names this menu. If a newer menu has registered itself
    // before this one is destroyed, its registration is kept.
    mod_menu.compare_exchange_strong(self, nullptr);
}

void ModMenu::request_refresh(bool scan_mods) {
    // This menu takes over the rescan, so the request kept for a future menu is dropped.
    if (scan_mods) rescan_without_menu = false;
    refresh_pending = true;
    // Requests made before the next Update merge into one refresh, and a scan once asked for is
    // not lost: true followed by false still scans.
    rescan_requested = rescan_requested || scan_mods;
    queue_update();
}

void ModMenu::refresh_mods(bool scan_mods) {
    // Images queued for the earlier list are released before create_mod_list queues the current
    // bytes, possibly under the same names.
    for (const std::string& name : thumbnail_names) release_image(name);
    // Once the game has started the mods are not scanned again; the list is only read afresh. The
    // scan has to come before the read below, because `mods` is a copy of what the mod system
    // knows at that moment.
    if (scan_mods && !velmoor::is_game_started()) zarnet::mods::scan_mods();
    mods = zarnet::mods::get_all_mod_details(game_mod_id);
    create_mod_list();
    show_refused_mods();
}

void ModMenu::show_refused_mods() {
    // Rebuilt on each refresh from the errors of the last scan, so a mod that now opens loses its
    // line. With no lines the notice is hidden and takes no room.
    refused_lines.clear();
    for (const zarnet::mods::ModOpenErrorDetails& failure : zarnet::mods::get_scan_errors()) {
        refused_lines.push_back(zarnet::mods::describe_open_failure(failure));
    }
    refused_notice->clear_children();
    ContextId context = get_current_context();
    for (const std::string& line : refused_lines) context.create_element<Label>(refused_notice, line, LabelStyle::Normal);
    refused_notice->set_display(refused_lines.empty() ? Display::None : Display::Flex);
}

// Used for rows and for the floating view. `mod_index` must lie within `mods`; it is not checked
// here.
void ModMenu::show_entry(ModEntryView* view, size_t mod_index) {
    const zarnet::mods::ModDetails& mod = mods[mod_index];
    view->set_mod_details(mod);
    view->set_mod_thumbnail(generate_thumbnail_src_for_mod(mod.mod_id));
    view->set_mod_enabled(mod_shown_enabled(mod.mod_id));
}

void ModMenu::create_mod_list() {
    // Forget the entries first: a focused one reports its index while it goes.
    entry_buttons.clear();
    spacers.clear();
    selected_index = -1;
    // A focused row that goes away calls mod_selected. As entry_buttons is already empty, the
    // range check there puts selected_index back to -1 and no removed row is touched.
    list_scroll->clear_children();

    ContextId context = get_current_context();
    for (size_t i = 0; i < mods.size(); i++) {
        const std::string src = generate_thumbnail_src_for_mod(mods[i].mod_id);
        const std::vector<char> thumbnail = zarnet::mods::get_mod_thumbnail(mods[i].mod_id);
        // A mod without a thumbnail queues nothing. Otherwise the bytes are queued before
        // show_entry gives the same name to the row.
        if (!thumbnail.empty()) {
            queue_image_from_bytes_file(src, thumbnail);
            thumbnail_names.insert(src);
        }
        // Each row is preceded by its spacer, so spacers[i] lies directly above entry_buttons[i].
        spacers.push_back(context.create_element<ModEntrySpacer>(list_scroll));
        auto* button = context.create_element<ModEntryButton>(list_scroll, static_cast<uint32_t>(i));
        button->set_mod_selected_callback([this](uint32_t index) { mod_selected(index); });
        button->set_mod_drag_callback([this](uint32_t index, const EventDrag& drag) { mod_dragged(index, drag); });
        show_entry(button->get_view(), i);
        entry_buttons.push_back(button);
    }
    // Two more follow the rows. The first is the gap below the last row; the second is never a
    // drop place and only adds scroll room during a drag. Three mods give five spacers: 0 to 2
    // above the rows, 3 as the last gap, 4 as the extra room.
    spacers.push_back(context.create_element<ModEntrySpacer>(list_scroll));
    spacers.push_back(context.create_element<ModEntrySpacer>(list_scroll));
    // Only the size matters here; the real offsets are measured when a drag starts.
    entry_offsets.assign(entry_buttons.size(), 0.0f);

    if (mods.empty()) {
        body->set_display(Display::None);
        empty_notice->set_display(Display::Flex);
    } else {
        body->set_display(Display::Flex);
        empty_notice->set_display(Display::None);
        // Selecting the first mod fills the details panel, which would otherwise keep showing a
        // mod from the earlier list. An empty list skips this and leaves selected_index at -1.
        mod_selected(0);
    }
}

void ModMenu::mod_selected(uint32_t index) {
    // The old index is checked against the rows, since this can run while the list is being
    // cleared.
    if (selected_index >= 0 && static_cast<size_t>(selected_index) < entry_buttons.size()) {
        entry_buttons[selected_index]->set_selected(false);
    }
    selected_index = static_cast<int32_t>(index);
    // An index too large for int32_t turns negative here and counts as no selection; the next test
    // catches those that are merely past the end.
    if (selected_index < 0) return;
    if (index >= mods.size() || index >= entry_buttons.size()) {
        selected_index = -1;
        return;
    }
    const zarnet::mods::ModDetails& mod = mods[index];
    const bool enabled = mod_shown_enabled(mod.mod_id);
    const bool auto_enabled = zarnet::mods::is_mod_auto_enabled(mod.mod_id);
    const zarnet::mods::DeprecationStatus status = zarnet::mods::get_mod_deprecation_status(mod.mod_id);
    const bool deprecated = zarnet::mods::is_mod_deprecated(mod.mod_id, mod.version);
    // Locked means the user cannot decide at all, while toggle_usable also covers timing. A mod
    // that cannot be toggled at run time is usable before the game starts; afterwards it is not
    // usable, yet not locked.
    const bool locked = auto_enabled || deprecated;
    const bool toggle_usable = !locked && (mod.runtime_toggleable || !velmoor::is_game_started());
    // A mod whose schema has no options has nothing to configure.
    const bool configurable = !zarnet::mods::get_mod_config_schema(mod.mod_id).options.empty();
    details_panel->set_mod_details(mod, generate_thumbnail_src_for_mod(mod.mod_id), enabled, toggle_usable, locked,
                                   configurable, status);
    entry_buttons[index]->set_selected(true);
}

void ModMenu::mod_toggled(bool enabled) {
    if (selected_index < 0) return;
    zarnet::mods::enable_mod(mods[selected_index].mod_id, enabled);
    for (size_t k = 0; k < entry_buttons.size(); k++) {
        // All rows are asked again, not only the toggled one, so a change in another mod's
        // auto-enabled state shows as well.
        entry_buttons[k]->set_mod_enabled(mod_shown_enabled(mods[k].mod_id));
    }
}

// Maps a drop position to the spacer that shows it. With row 1 dragged, drop 0 gives spacer 0,
// drop 1 gives spacer 1 (its own place) and drop 2 gives spacer 3, below row 2. Spacer 2 would be
// wrong there: with row 1 hidden it lies above row 2.
ModEntrySpacer* ModMenu::gap_spacer(int32_t drop, uint32_t dragged) const {
    // The dragged entry is hidden: moving down, its gap opens below the entry it passes.
    const size_t k = drop > static_cast<int32_t>(dragged) ? static_cast<size_t>(drop) + 1 : static_cast<size_t>(drop);
    return k < spacers.size() ? spacers[k] : nullptr;
}

void ModMenu::mod_dragged(uint32_t index, const EventDrag& drag) {
    if (index >= entry_buttons.size()) return;
    const float menu_top = get_absolute_top();
    ModEntryButton* entry = entry_buttons[index];
    switch (drag.phase) {
    case DragPhase::Start: {
        // Offsets are measured once, before the row is hidden and any gap opens. The moves compare
        // against these fixed values, since live ones would shift as the gaps animate and make the
        // drop place flicker.
        for (size_t k = 0; k < entry_buttons.size(); k++) entry_offsets[k] = entry_buttons[k]->get_offset_top();
        const float width = entry->get_client_width();
        const float height = entry->get_client_height();
        // Position and size are read before the row is hidden, because an element that is not
        // displayed has no layout to read them from.
        drag_entry_left = entry->get_absolute_left();
        drag_entry_top = entry->get_absolute_top();
        entry->set_display(Display::None);
        entry->get_view()->set_focused(false);
        floating_view->set_display(Display::Flex);
        show_entry(floating_view, index);
        floating_view->set_left(0.0f, Unit::Px);
        // The absolute top of the row becomes relative to the menu, in which the floating view is
        // positioned.
        floating_view->set_top(drag_entry_top - menu_top, Unit::Px);
        floating_view->set_width(width, Unit::Px);
        floating_view->set_height(height, Unit::Px);
        drag_start_x = drag.x;
        drag_start_y = drag.y;
        drop_index = static_cast<int32_t>(index);
        // The gap opens at once at the height of the hidden row, so the rows below do not jump.
        spacers[index]->set_target_height(entry_height_dp, false);
        spacers[index]->set_active(true);
        // The spare spacer lengthens the list, which leaves room to scroll to a drop place at the
        // very end.
        spacers.back()->set_target_height(entry_height_dp, false);
        break;
    }
    case DragPhase::Move: {
        const float dy = drag.y - drag_start_y;
        const float scroll = list_scroll->get_scroll_top();
        floating_view->set_left(0.0f, Unit::Px);
        // The copy follows the pointer vertically only; its left edge stays at 0.
        floating_view->set_top(drag_entry_top + dy - menu_top, Unit::Px);
        // The copy's place in the scrolled list, comparable with the saved offsets. An entry top
        // of 300, moved by 40 in a list scrolled by 60 and a menu at 100, gives 300 + 40 + 60 -
        // 100 = 300.
        const float target = drag_entry_top + dy + scroll - menu_top;
        int32_t new_index = 0;
        if (!entry_offsets.empty()) {
            // Finds the nearest saved offset. They rise with the index, so the search stops at the
            // first one that is no closer. For offsets 0, 128 and 256 a target of 200 is 200, 72
            // and 56 away and gives index 2; at 192 the last two tie and the lower index, 1, is
            // kept.
            float distance = std::fabs(target - entry_offsets[0]);
            if (distance < std::numeric_limits<float>::max()) {
                while (static_cast<size_t>(new_index) + 1 < entry_offsets.size()) {
                    const float next = std::fabs(target - entry_offsets[new_index + 1]);
                    if (!(next < distance)) break;
                    distance = next;
                    new_index++;
                }
            }
        }
        // Nothing to do while the place stays the same; going on would restart the animation at
        // each pointer move.
        if (new_index == drop_index) break;
        // The old gap is looked up before drop_index changes. It closes while the new one opens at
        // the same speed, so the height of the list stays nearly constant.
        if (ModEntrySpacer* old_gap = gap_spacer(drop_index, index)) {
            old_gap->set_target_height(0.0f, true);
            old_gap->set_active(false);
        }
        drop_index = new_index;
        if (ModEntrySpacer* new_gap = gap_spacer(drop_index, index)) {
            new_gap->set_target_height(entry_height_dp, true);
            new_gap->scroll_into_view(true);
            new_gap->set_active(true);
        }
        break;
    }
    case DragPhase::End: {
        entry->set_display(Display::Block);
        entry->set_selected(false);
        // The gap closes without animation because the row shown again just above takes up its
        // room in the same pass.
        if (ModEntrySpacer* gap = gap_spacer(drop_index, index)) {
            gap->set_target_height(0.0f, false);
            gap->set_active(false);
        }
        floating_view->set_display(Display::None);
        // drop_index is the mod's final position. If B of A, B, C, D is dropped at 3, the gap was
        // below D and the order becomes A, C, D, B.
        zarnet::mods::set_mod_index(game_mod_id, mods[index].mod_id, static_cast<size_t>(drop_index));
        mods = zarnet::mods::get_all_mod_details(game_mod_id);
        // The rows stay and only their contents change, so the indexes in their callbacks remain
        // valid. Rebuilding the list here would remove the very row whose drag event is being
        // handled.
        for (size_t k = 0; k < entry_buttons.size() && k < mods.size(); k++) show_entry(entry_buttons[k]->get_view(), k);
        // The entry under the old selection may not hold the same mod any more.
        selected_index = -1;
        for (ModEntryButton* button : entry_buttons) button->set_selected(false);
        mod_selected(static_cast<uint32_t>(drop_index));
        // A mod dropped at the end scrolls to the spare spacer instead of the row, which brings
        // the bottom of the list into view. That spacer is collapsed only afterwards.
        if (static_cast<size_t>(drop_index) + 1 < entry_buttons.size()) {
            entry_buttons[drop_index]->scroll_into_view(true);
        } else {
            spacers.back()->scroll_into_view(true);
        }
        spacers.back()->set_target_height(0.0f, false);
        break;
    }
    default: break;
    }
}

void ModMenu::process_event(const Event& e) {
    if (e.type != EventType::Update) return;
    if (refresh_pending) {
        // Both flags are read and cleared before the refresh, so a request made while it runs is
        // kept for the next Update.
        const bool rescan = rescan_requested;
        refresh_pending = false;
        rescan_requested = false;
        refresh_mods(rescan);
    }
    const bool started = velmoor::is_game_started();
    // Only the start of the game is acted on here, and neither button is enabled again.
    // process_game_started queues the Update that brings the menu to this point.
    if (started) {
        install_button->set_enabled(false);
        refresh_button->set_enabled(false);
    }
    if (selected_index >= 0) {
        const zarnet::mods::ModDetails& mod = mods[selected_index];
        // The opposite of toggle_usable in mod_selected, tested again because the game may start
        // after the mod was selected and the panel was filled.
        if (zarnet::mods::is_mod_auto_enabled(mod.mod_id) || zarnet::mods::is_mod_deprecated(mod.mod_id, mod.version) ||
            (!mod.runtime_toggleable && started)) {
            details_panel->disable_toggle();
        }
    }
}

void ModMenu::open_install_dialog() {
    file::open_file_dialog_multiple([](bool success, const std::list<std::filesystem::path>& files) {
        // A cancelled or failed dialog installs nothing.
        if (!success) return;
        // drop_files runs with no UI context open. The one that was open, if there was one, is
        // opened again afterwards.
        const ContextId previous = try_close_current_context();
        drop_files(std::vector<std::filesystem::path>(files.begin(), files.end()));
        if (!previous.is_null()) previous.open();
    });
}

void ModMenu::open_mods_folder() { folder_opener.load()(zarnet::mods::get_mods_directory()); }

// ---- mod configuration page ---------------------------------------------------------------

void ModMenu::mod_configure_requested() {
    if (selected_index < 0) return;
    // A copy, so what follows does not depend on `mods`, which a refresh replaces.
    const zarnet::mods::ModDetails mod = mods[selected_index];
    zarnet::config::Config* config = zarnet::mods::get_mod_config(mod.mod_id);
    if (config == nullptr) return;

    // The menu's context must be closed before the modal's is opened to build its contents; it is
    // restored before the modal is shown.
    const ContextId previous = try_close_current_context();
    create_mod_config_modal();
    Modal* modal = mod_config_modal.load();
    const ContextId context = modal->get_context();
    context.open();
    // Looks the menu up when the modal closes instead of capturing `this`, because the modal can
    // outlive the menu that opened it.
    modal->set_on_close_callback([] {
        if (ModMenu* menu = mod_menu.load()) menu->on_config_closed();
    });

    Container* left = modal->get_header()->get_left();
    left->set_padding(16.0f, Unit::Dp);
    left->set_padding_left(20.0f, Unit::Dp);
    left->set_gap(24.0f, Unit::Dp);
    left->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    // The modal is reused for each mod, so the header, and the body further down, are emptied
    // first; otherwise the controls of the last mod would still be there.
    left->clear_children();
    auto* back = context.create_element<Button>(left, "Back", ButtonStyle::Secondary, ButtonSize::Medium);
    // Closing runs the close callback, and that is where the configuration is saved.
    back->add_pressed_callback([modal] { modal->close(); });
    // From inside the options the first Back returns to the button, the second closes.
    modal->set_menu_action_callback(
        MenuAction::Back,
        [modal, back] {
            if (modal->get_context().get_focused_element() == back) {
                modal->close();
            } else {
                back->focus();
            }
        },
        "");
    context.create_element<Label>(left, mod.display_name, theme::Typography::Header3);

    modal->get_body()->clear_children();
    context.create_element<ConfigPageOptionsMenu>(modal->get_body(), config, false);

    context.close();
    if (!previous.is_null()) previous.open();
    modal->open();
    // Focus is set after the modal opens. The previous context is current again by now, so the
    // modal's own has to be entered for this call.
    run_in_context(context, [back] { back->focus(); });
}

// Returns the configuration after saving, so on_config_closed can go on to read its values. Null
// means no mod is selected or it has no configuration; a failed write does not give null.
zarnet::config::Config* ModMenu::save_selected_mod_config() {
    if (selected_index < 0) return nullptr;
    const std::string mod_id = mods[selected_index].mod_id;
    zarnet::config::Config* config = zarnet::mods::get_mod_config(mod_id);
    if (config == nullptr) return nullptr;
    config::save_config_or_report(*config);
    return config;
}

void ModMenu::on_config_closed() {
    zarnet::config::Config* config = save_selected_mod_config();
    if (config == nullptr) return;
    focus_mod_configure_button();
    // Applies the texture-pack switch after the save. At most one option counts as the switch, so
    // the loop ends at the first match.
    for (const zarnet::config::ConfigOption& option : config->get_config_schema().options) {
        if (handle_special_config_options(option, config->get_option_value(option.id))) break;
    }
}

bool ModMenu::handle_special_config_options(const zarnet::config::ConfigOption& option,
                                            const zarnet::config::ConfigValueVariant& value) {
    if (selected_index < 0) return false;
    const std::string& mod_id = mods[selected_index].mod_id;
    // Reporting is on here, so a mod whose switch has the wrong type is told about when its
    // options close.
    if (!renderer::is_texture_pack_enable_config_option(option, true, mod_id)) return false;
    if (option.type == zarnet::config::ConfigOptionType::Bool && std::holds_alternative<bool>(value)) {
        // A bool is turned into 1 or 0 so that both kinds of switch share one path, where an
        // enum's first value, 0, means off. If the value does not hold the type the option
        // declares, nothing is switched, but the option still counts as handled.
        mod_hd_textures_enabled_changed(std::get<bool>(value) ? 1 : 0);
    } else if (option.type == zarnet::config::ConfigOptionType::Enum && std::holds_alternative<uint32_t>(value)) {
        mod_hd_textures_enabled_changed(std::get<uint32_t>(value));
    }
    return true;
}

void ModMenu::mod_hd_textures_enabled_changed(uint32_t value) {
    if (selected_index < 0) return;
    const std::string& mod_id = mods[selected_index].mod_id;
    if (value != 0) {
        renderer::secondary_enable_texture_pack(mod_id);
    } else {
        renderer::secondary_disable_texture_pack(mod_id);
    }
}

// Like the string and number versions below, writes to the mod selected at the time of the call
// and does nothing without a selection.
void ModMenu::mod_enum_option_changed(const std::string& option_id, uint32_t value) {
    if (selected_index >= 0) zarnet::mods::set_mod_config_value(mods[selected_index].mod_id, option_id, value);
}

void ModMenu::mod_string_option_changed(const std::string& option_id, const std::string& value) {
    if (selected_index >= 0) zarnet::mods::set_mod_config_value(mods[selected_index].mod_id, option_id, value);
}

void ModMenu::mod_number_option_changed(const std::string& option_id, double value) {
    if (selected_index >= 0) zarnet::mods::set_mod_config_value(mods[selected_index].mod_id, option_id, value);
}

// ---- module functions --------------------------------------------------------------------

namespace {

// Runs `f` on the live menu with the settings modal's context open; the menu
// is looked up while that context is held, so it cannot go away meanwhile.
template <typename F>
void with_menu(F&& f) {
    // A cheap way out before taking the lock; the pointer is loaded again below, and only that
    // load is used.
    if (mod_menu.load() == nullptr) return;
    ContextId context;
    try {
        // The settings context may not exist yet, which is signalled by a runtime_error; there is
        // then nothing to run `f` in.
        context = config::get_config_context_id();
    } catch (const std::runtime_error&) {
        return;
    }
    // Taken before the current context is closed and held until the contexts are restored:
    // `restore` is declared after the lock, so it is destroyed first.
    std::lock_guard lock(ui_state_mutex());
    const ContextId previous = try_close_current_context();
    context.open();
    struct Restore {
        ContextId context;
        ContextId previous;
        ~Restore() {
            // Done in a destructor so that the contexts are put back even if `f` throws.
            context.close();
            if (!previous.is_null()) previous.open();
        }
    } restore{context, previous};
    // The menu may have gone between the first test and the lock, so it is looked up once more.
    if (ModMenu* menu = mod_menu.load()) f(menu);
}

}  // namespace

void update_mod_list(bool scan_mods) {
    // Set before the menu is looked for. If there is a menu, request_refresh clears the flag
    // again; if not, it stays set for the constructor of the next one.
    if (scan_mods) rescan_without_menu = true;
    with_menu([scan_mods](ModMenu* menu) { menu->request_refresh(scan_mods); });
}

void process_game_started() {
    // Only wakes the menu; its process_event asks for the game state itself and disables what can
    // no longer be used.
    with_menu([](ModMenu* menu) { menu->queue_update(); });
}

void focus_mod_configure_button() {
    with_menu([](ModMenu* menu) {
        if (ModDetailsPanel* panel = menu->get_details_panel()) {
            if (Button* button = panel->get_configure_button()) button->focus();
        }
    });
}

void save_open_mod_config() {
    Modal* modal = mod_config_modal.load();
    if (modal == nullptr) return;
    with_menu([modal](ModMenu* menu) {
        // A closed modal was already saved by its close callback. The open state is read inside
        // with_menu, under the UI state lock.
        if (modal->get_is_open()) menu->save_selected_mod_config();
    });
}

void create_mod_config_modal() {
    // Keeps an existing modal, so calling this before each use is cheap. init_mod_config_modal, by
    // contrast, makes a new one each time.
    if (mod_config_modal.load() == nullptr) mod_config_modal = Modal::create_modal(ModalType::Fullscreen);
}

void init_mod_config_modal() { mod_config_modal = Modal::create_modal(ModalType::Fullscreen); }

ModMenu* get_mod_menu() { return mod_menu.load(); }
Modal* get_mod_config_modal() { return mod_config_modal.load(); }

// Null restores the default opener.
void set_folder_opener(FolderOpener opener) { folder_opener = opener != nullptr ? opener : open_with_xdg_open; }

void set_folder_open_listener(FolderOpenListener listener) { folder_open_listener = listener; }

void reset_mod_menu_for_tests() {
    // Forgets the pointers without destroying the menu or the modal they name.
    mod_menu = nullptr;
    rescan_without_menu = false;
    std::lock_guard lock(reported_mutex);
    reported.clear();
    mod_config_modal = nullptr;
}

// ---- the texture-pack switch -----------------------------------------------------------

namespace renderer {

// Tells whether an option is a usable texture-pack switch. Another id is refused silently; the
// right id with an unusable type is refused too, with a message if `report` is set.
bool is_texture_pack_enable_config_option(const zarnet::config::ConfigOption& option, bool report,
                                          const std::string& mod_id) {
    if (option.id != special_option_texture_pack_enabled) return false;
    using zarnet::config::ConfigOptionType;
    if (option.type == ConfigOptionType::Bool) return true;
    std::string problem;
    if (option.type == ConfigOptionType::Enum) {
        // Exactly two values are needed because the value is later read as zero for off and
        // anything else for on.
        if (std::get<zarnet::config::ConfigOptionEnum>(option.variant).options.size() == 2) return true;
        // Starts with a closing parenthesis because the message built below opens one before the
        // option id and leaves it open.
        problem = "), but the config option doesn't have exactly 2 values.";
    } else {
        problem = "), but the config option is not an enum.";
    }
    if (report) {
        // A blocking box on the present thread would stall drawing: it goes to the
        // main thread, and once is enough for each mod.
        bool first = false;
        {
            std::lock_guard lock(reported_mutex);
            // emplace reports whether the pair was new, so testing and marking are one step under
            // the lock. The lock is released before the box is shown, so an open box does not
            // block other callers.
            first = reported.emplace(mod_id, option.id).second;
        }
        if (first) {
            const std::string text =
                "Mod has the special config option id for enabling an HD texture pack (\"" + option.id + "\"" + problem;
            message_box(text.c_str());
        }
    }
    return false;
}

void secondary_enable_texture_pack(const std::string& mod_id) {
    // The renderer service is optional; if none is set, the call does nothing.
    if (auto f = get_renderer_services().secondary_enable_texture_pack) f(mod_id);
}

void secondary_disable_texture_pack(const std::string& mod_id) {
    if (auto f = get_renderer_services().secondary_disable_texture_pack) f(mod_id);
}

}  // namespace renderer

// ---- the Mods tab ------------------------------------------------------------------------

namespace config {

namespace {

// The saver's thread cannot write the mod list: told as a settings page
// tells its failed save, on the main thread. The list stays in use. Once
// the program quits (the saver's last write as it stops) the main thread
// runs no posted work any more: said from here.
void tell_unsaved_mod_list(const std::filesystem::path& path, const std::error_code& cause) {
    // Captures by value, since the posted call runs after this function and its arguments are
    // gone.
    const auto tell = [path, cause] {
        report_unsaved("The enabled mods and their order", path, cause,
                       "The changes are used until the game closes but will not be remembered.");
    };
    if (velmoor::is_quitting()) {
        tell();
    } else {
        file::dispatch_on_ui_thread(tell);
    }
}

}  // namespace

void create_mods_tab(const std::string& name) {
    create_tab(
        name, mods::id,
        [](ContextId context, Element* parent) { context.create_element<ModMenu>(parent); }, {}, {});
    // The tab builds its menu in the callback above, possibly later, so write failures are
    // listened for here and do not depend on a menu existing.
    zarnet::mods::set_mod_list_write_failure_listener(tell_unsaved_mod_list);
    // Makes a menu that already exists read its list again without a scan. With no menu this
    // leaves no request behind, as the constructor reads the list anyway.
    update_mod_list(false);
}

}  // namespace config

}  // namespace zarnetui
