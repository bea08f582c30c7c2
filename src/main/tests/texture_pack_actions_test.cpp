/*
 * Checks how queued texture pack actions turn into rebuilds of the replacement list, and how a
 * mod's special option decides whether its pack starts out loaded. The fixture stands in for the
 * graphics side: actions go into the process-wide queue, directly or through the public functions,
 * and task() then drains it once against a fake mod order and a loader that records what it is
 * given. The enabled state lives in the pack set and carries over from one task to the next, so a
 * test's steps depend on those before them. The last test runs four producer threads against that
 * one consumer.
 */
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qrv/texture_pack_actions.hpp"
#include "velmoor/error_handling.hpp"
#include "zarnet/mods.hpp"

namespace {

using namespace qrv;
using zarnet::config::ConfigOption;
using zarnet::config::ConfigOptionBool;
using zarnet::config::ConfigOptionEnum;
using zarnet::config::ConfigOptionString;
using zarnet::config::ConfigOptionType;
using zarnet::config::ConfigSchema;
using zarnet::config::ConfigValueVariant;

class FakeModOrder : public TexturePackModOrder {
public:
    // Ids left out of this map have no position at all, which differs from position 0: with the
    // fixture's values "Z" sorts before everything and "C", at 0, sorts last.
    std::map<std::string, uint64_t> positions;
    uint64_t order_index(const std::string& mod_id) override {
        // Uses find because operator[] would insert the id at position 0 and so give a mod without
        // a position a real one.
        const auto found = positions.find(mod_id);
        return found == positions.end() ? no_position : found->second;
    }
    // The id is the file's stem, which lets RecordingLoader turn the path back into the id.
    std::filesystem::path mod_filename(const std::string& mod_id) override { return "/mods/" + mod_id + ".lmz"; }
};

// Each rebuild as the list of pack ids it received; a clear is an empty list.
class RecordingLoader : public TexturePackLoader {
public:
    std::vector<std::vector<std::string>> rebuilds;
    void load_replacement_directories(const std::vector<Lumir::ReplacementDirectory>& directories) override {
        std::vector<std::string> ids;
        for (const auto& directory : directories) {
            EXPECT_TRUE(directory.zipBasePath.empty());
            ids.push_back(std::filesystem::path(directory.dirOrZipPath).stem().string());
        }
        // A clear is recorded as an empty list too, so without this check an empty load would look
        // just like a clear.
        EXPECT_FALSE(ids.empty()) << "an empty list must clear instead";
        rebuilds.push_back(ids);
    }
    void clear_replacement_directories() override { rebuilds.emplace_back(); }
};

class TexturePackActions : public testing::Test {
protected:
    void SetUp() override {
        // The queue is process-wide: start every test from an empty one.
        TexturePackAction dropped;
        while (texture_pack_action_queue().try_dequeue(dropped)) {
        }
        // A higher position comes earlier in the rebuilt list, so these values give B, A, C.
        order.positions = {{"A", 1}, {"B", 2}, {"C", 0}};
    }

    // One graphics task: the rebuild it made, if any.
    std::optional<std::vector<std::string>> task() {
        // The recorder keeps its rebuilds for the whole test, so only the growth in their number
        // shows what this one task did.
        const size_t before = loader.rebuilds.size();
        const bool rebuilt = packs.check_actions(texture_pack_action_queue(), order, &loader);
        EXPECT_EQ(loader.rebuilds.size(), before + (rebuilt ? 1 : 0)) << "one rebuild per task at most";
        // No rebuild gives nullopt while a clear gives an empty list, and the tests rely on
        // telling the two apart.
        if (!rebuilt) return std::nullopt;
        return loader.rebuilds.back();
    }

    // Read when a task runs, so a changed position shows up only in the next rebuild.
    FakeModOrder order;
    RecordingLoader loader;
    TexturePackSet packs;
};

using Ids = std::vector<std::string>;
// These helpers return the common action type, so one braced list can mix different kinds of
// action.
TexturePackAction enable(const std::string& id) { return TexturePackEnableAction{id}; }
TexturePackAction disable(const std::string& id) { return TexturePackDisableAction{id}; }
TexturePackAction secondary_enable(const std::string& id) { return TexturePackSecondaryEnableAction{id}; }
TexturePackAction secondary_disable(const std::string& id) { return TexturePackSecondaryDisableAction{id}; }
TexturePackAction update() { return TexturePackUpdateAction{}; }

TEST_F(TexturePackActions, EachTaskRebuildsOnceInLoadOrderWhenAnythingWasQueued) {
    struct Task {
        std::vector<TexturePackAction> actions;
        // nullopt expects no rebuild; an empty list expects a rebuild that clears.
        std::optional<Ids> rebuild;
    };
    struct Case {
        const char* name;
        std::vector<Task> tasks;
    };
    // In the case with six actions, A ends disabled, B is switched off and on again, and C is
    // enabled. That leaves B at position 2 and C at 0, hence one rebuild with B, C.
    const std::vector<Case> cases = {
        {"the mod that loads later comes first", {{{enable("A"), enable("B")}, Ids{"B", "A"}}}},
        {"a mod without a position comes before all",
         {{{enable("C"), enable("Z"), enable("A"), enable("B")}, Ids{"Z", "B", "A", "C"}}}},
        {"secondary disable clears, secondary enable restores without a new enable",
         {{{enable("A")}, Ids{"A"}}, {{secondary_disable("A")}, Ids{}}, {{secondary_enable("A")}, Ids{"A"}}}},
        {"disabling a pack never enabled still rebuilds", {{{disable("B")}, Ids{}}}},
        {"a reorder rebuilds the same packs", {{{enable("A")}, Ids{"A"}}, {{update()}, Ids{"A"}}}},
        {"nothing queued, no rebuild", {{{}, std::nullopt}, {{enable("B")}, Ids{"B"}}, {{}, std::nullopt}}},
        {"several actions, one rebuild with the last word",
         {{{enable("A"), enable("B"), disable("A"), secondary_disable("B"), enable("C"), secondary_enable("B")},
           Ids{"B", "C"}}}},
        {"a secondary disable before the enable holds", {{{secondary_disable("A"), enable("A"), enable("B")}, Ids{"B"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TexturePackSet fresh;
        // Drops the enabled packs of the previous case. The queue needs no reset, since each task
        // before this has drained it.
        packs = fresh;
        for (const Task& t : c.tasks) {
            // All of a task's actions are queued before the consumer runs, which is what makes a
            // single rebuild for several actions testable.
            for (const TexturePackAction& action : t.actions) ASSERT_TRUE(texture_pack_action_queue().enqueue(action));
            EXPECT_EQ(task(), t.rebuild);
        }
    }
}

// The type tag and the variant are passed separately and not checked against each other, so
// callers must pass a matching pair.
ConfigOption option_of(std::string id, ConfigOptionType type, decltype(ConfigOption::variant) variant) {
    ConfigOption option;
    option.id = std::move(id);
    option.type = type;
    option.variant = std::move(variant);
    return option;
}

ConfigOption special_bool() {
    return option_of(special_option_texture_pack_enabled, ConfigOptionType::Bool, ConfigOptionBool{});
}

ConfigOption special_string() {
    return option_of(special_option_texture_pack_enabled, ConfigOptionType::String, ConfigOptionString{});
}

ConfigOption special_enum(size_t values) {
    ConfigOptionEnum list;
    // Values count up from 0: special_enum(2) holds 0 as "k0" and 1 as "k1", and special_enum(0)
    // holds none.
    for (size_t i = 0; i < values; i++) list.options.push_back({uint32_t(i), "k" + std::to_string(i), "n"});
    return option_of(special_option_texture_pack_enabled, ConfigOptionType::Enum, list);
}

ConfigSchema schema_with(std::optional<ConfigOption> option) {
    ConfigSchema schema;
    // An ordinary Bool option comes first, so the special one has to be found by its id, not by
    // its type or by being at index 0.
    schema.options.push_back(option_of("volume", ConfigOptionType::Bool, ConfigOptionBool{}));
    schema.options_by_id["volume"] = 0;
    if (option) {
        // The size before the push is the index the option is about to get, here 1; taken after
        // the push it would point past the end.
        schema.options_by_id[option->id] = schema.options.size();
        schema.options.push_back(*option);
    }
    return schema;
}

TEST_F(TexturePackActions, TheSpecialOptionDecidesWhetherAnEnabledModsPackLoads) {
    struct Case {
        const char* name;
        std::optional<ConfigOption> option;
        ConfigValueVariant value;
        // Whether the value callback is expected to run; it is for a usable special option only.
        bool value_read;
        bool loaded;
    };
    // The ignored options carry values that would read as "off" (0 and "off"), so a loaded pack
    // shows that the value played no part.
    const std::vector<Case> cases = {
        {"no special option", std::nullopt, {}, false, true},
        {"bool false", special_bool(), false, true, false},
        {"bool true", special_bool(), true, true, true},
        {"two-value enum at 0", special_enum(2), uint32_t(0), true, false},
        {"two-value enum at 1", special_enum(2), uint32_t(1), true, true},
        {"two-value enum, value missing", special_enum(2), std::monostate{}, true, false},
        {"three-value enum is ignored", special_enum(3), uint32_t(0), false, true},
        {"string option is ignored", special_string(), std::string("off"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        packs = TexturePackSet();
        bool read = false;
        enable_texture_pack("A", schema_with(c.option), [&] {
            read = true;
            return c.value;
        });
        // Checked before task(), so the value has to be read during the enable call itself and not
        // later on the consumer's side.
        EXPECT_EQ(read, c.value_read);
        // A pack that stays off still expects an empty list, not nullopt, because enabling the mod
        // queues work either way.
        EXPECT_EQ(task(), c.loaded ? Ids{"A"} : Ids{});
    }
}

TEST_F(TexturePackActions, FlippingTheOptionLaterLoadsThePackAndAnEarlierSecondaryDisableHolds) {
    enable_texture_pack("A", schema_with(special_bool()), [] { return ConfigValueVariant(false); });
    EXPECT_EQ(task(), Ids{});
    secondary_enable_texture_pack("A");
    EXPECT_EQ(task(), Ids{"A"});

    // A three-value option adds nothing, so a pack switched off before stays off.
    secondary_disable_texture_pack("B");
    enable_texture_pack("B", schema_with(special_enum(3)), [] { return ConfigValueVariant(uint32_t(2)); });
    EXPECT_EQ(task(), Ids{"A"});
    disable_texture_pack("A");
    trigger_texture_pack_update();
    // Both actions fall into one task. A is gone and B is still switched off, so the single
    // rebuild is empty.
    EXPECT_EQ(task(), Ids{});
}

TEST_F(TexturePackActions, PacksAreAModContentTypeSwitchableInGameWhoseReorderRebuilds) {
    const zarnet::mods::ModContentType type = texture_pack_content_type();
    EXPECT_EQ(type.content_filename, "lumir.json");
    EXPECT_TRUE(type.allow_runtime_toggle);
    ASSERT_NE(type.on_enabled, nullptr);
    ASSERT_NE(type.on_disabled, nullptr);
    ASSERT_NE(type.on_reordered, nullptr);
    // A at 5 now outranks B at 2, the reverse of the fixture's order.
    order.positions["A"] = 5; // A moved after B
    secondary_enable_texture_pack("B");
    enable_texture_pack("A", ConfigSchema{}, [] { return ConfigValueVariant(); });
    disable_texture_pack("B");
    enable_texture_pack("B", ConfigSchema{}, [] { return ConfigValueVariant(); });
    EXPECT_EQ(task(), (Ids{"A", "B"}));
    // Changing the position queues nothing; the rebuild below comes from the on_reordered callback
    // alone.
    order.positions["A"] = 0;
    zarnet::mods::ModContext context;
    type.on_reordered(context);
    EXPECT_EQ(task(), (Ids{"B", "A"}));
}

// record_message receives nothing but the text, so the messages gather in this shared list, which
// must be cleared before each case.
std::vector<std::string> shown_messages;
void record_message(const char* text) { shown_messages.emplace_back(text); }

TEST(TexturePackEnableOption, OnlyABoolOrATwoValueEnumIsUsableAndMisuseIsReportedOnRequest) {
    const std::string prefix =
        "Mod has the special config option id for enabling an HD texture pack (\"_zarnet_texture_pack_enabled\")";
    // Usable in all but its id, so the refusal rests on the id alone, and without a message even
    // though errors are requested.
    ConfigOption other_id = special_bool();
    other_id.id = "texture_pack_enabled";
    struct Case {
        const char* name;
        ConfigOption option;
        bool show_errors;
        bool usable;
        std::string message; // empty: none
    };
    const std::vector<Case> cases = {
        {"another id", other_id, true, false, ""},
        {"bool", special_bool(), true, true, ""},
        {"two-value enum", special_enum(2), true, true, ""},
        {"three-value enum", special_enum(3), true, false, prefix + ", but the config option doesn't have exactly 2 values."},
        {"empty enum", special_enum(0), true, false, prefix + ", but the config option doesn't have exactly 2 values."},
        {"string", special_string(), true, false, prefix + ", but the config option is not an enum."},
        {"string, errors off", special_string(), false, false, ""},
    };
    velmoor::error_handling::callbacks_t callbacks;
    callbacks.message_box = record_message;
    velmoor::error_handling::set_callbacks(callbacks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown_messages.clear();
        EXPECT_EQ(is_texture_pack_enable_config_option(c.option, c.show_errors), c.usable);
        EXPECT_EQ(shown_messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
    // Replaces the callbacks so that record_message does not stay installed after this test.
    velmoor::error_handling::set_callbacks({});
}

// Producers on four threads while the graphics thread keeps draining: every
// action arrives, each producer's own actions in the order it queued them.
TEST_F(TexturePackActions, FourProducersAgainstADrainingConsumer) {
    constexpr int producers = 4;
    constexpr int packs_each = 50;
    std::latch done(producers);
    std::vector<std::thread> threads;
    for (int t = 0; t < producers; t++) {
        // t is copied because the loop goes on changing it; the latch is shared by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([t, &done] {
            for (int k = 0; k < packs_each; k++) {
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(k);
                enable_texture_pack(id, ConfigSchema{}, [] { return ConfigValueVariant(); });
                // Undone by a later action of the same thread: only FIFO order
                // per producer leaves it off.
                secondary_disable_texture_pack(id + "-off");
                enable_texture_pack(id + "-off", ConfigSchema{}, [] { return ConfigValueVariant(); });
                // Ends disabled, so unlike the "-off" pack it must not even count as enabled.
                secondary_enable_texture_pack(id + "-gone");
                disable_texture_pack(id + "-gone");
            }
            trigger_texture_pack_update();
            done.count_down();
        });
    }
    while (!done.try_wait()) task();
    for (std::thread& thread : threads) thread.join();
    // Picks up whatever was queued between the loop's last drain and the final count_down.
    task();

    const std::vector<std::string>& last = loader.rebuilds.back();
    EXPECT_EQ(last.size(), size_t(producers * packs_each));
    // A plain id such as "t0-7" has one dash; a second one would mean that an "-off" or "-gone"
    // pack was loaded.
    for (const std::string& id : last) EXPECT_EQ(id.find('-', id.find('-') + 1), std::string::npos) << id;
    // The plain and the "-off" packs both count as enabled, 2 * 4 * 50 = 400, though only the 200
    // plain ones load.
    EXPECT_EQ(packs.enabled().size(), size_t(2 * producers * packs_each));
    EXPECT_EQ(task(), std::nullopt);
}

} // namespace
