/*
 * Pins down the bookkeeping of Context: its defaults, how dependencies, events, imports and
 * callbacks are registered, and what a move leaves behind. Entries go into vectors while maps hold
 * their indices, so the tests check both sides after each kind of insertion. Dependencies come
 * first, because events and imports refer to them by index.
 */
#include "N64Zarnet/context.hpp"

#include <gtest/gtest.h>

namespace {

using N64Zarnet::Context;

TEST(RecompilerContext, StartsEmptyWithAddendCheckSkipped) {
    const Context context;
    EXPECT_TRUE(context.sections.empty());
    EXPECT_TRUE(context.functions.empty());
    EXPECT_TRUE(context.skip_addend_check);
    EXPECT_FALSE(context.ref_sections_relocatable);
    EXPECT_FALSE(context.lookup_all_calls);
    EXPECT_FALSE(context.trace_entry);
}

TEST(RecompilerContext, DependencyAddedOnceKeepsOneMapPerDependency) {
    Context context;
    EXPECT_TRUE(context.add_dependency("*"));
    EXPECT_FALSE(context.add_dependency("*"));
    EXPECT_TRUE(context.add_dependency("mod.other"));
    EXPECT_EQ(context.dependencies, (std::vector<std::string>{"*", "mod.other"}));
    // The stored index is the position in dependencies; the refused duplicate used none up, so the
    // second name gets 1.
    EXPECT_EQ(context.dependency_indices.at("mod.other"), 1u);
    EXPECT_EQ(context.dependency_event_indices.size(), 2u);
    EXPECT_EQ(context.dependency_import_indices.size(), 2u);
}

TEST(RecompilerContext, DependencyEventsAreSharedPerDependencyAndRangeChecked) {
    Context context;
    context.add_dependency("a");
    context.add_dependency("b");
    // 99 is no index these calls could return, so it reveals whether the output was written.
    size_t first = 99, again = 99, other = 99, bad = 99;
    EXPECT_TRUE(context.add_dependency_event("on_frame", 0, first));
    EXPECT_TRUE(context.add_dependency_event("on_frame", 0, again));
    EXPECT_TRUE(context.add_dependency_event("on_frame", 1, other));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(again, 0u);
    EXPECT_EQ(other, 1u);
    // A dependency index equal to the count is out of range: nothing appended.
    EXPECT_FALSE(context.add_dependency_event("on_frame", 2, bad));
    // A failed call leaves the output argument untouched.
    EXPECT_EQ(bad, 99u);
    EXPECT_EQ(context.dependency_events.size(), 2u);
    EXPECT_EQ(context.dependency_events[1].dependency_index, 1u);
}

TEST(RecompilerContext, RepeatedNamesAppendAndRepointTheLookup) {
    Context context;
    context.add_dependency("a");
    context.add_import_symbol("f", 0);
    context.add_import_symbol("f", 0);
    EXPECT_EQ(context.import_symbols.size(), 2u);
    // Both entries stay in the vector, and the name now leads to the later one, index 1.
    EXPECT_EQ(context.dependency_import_indices[0].at("f"), 1u);
    EXPECT_EQ(context.import_symbols[1].section_index, N64Zarnet::IMPORT_SECTION);

    context.add_event_symbol("ev");
    context.add_event_symbol("ev");
    EXPECT_EQ(context.event_symbols.size(), 2u);
    EXPECT_EQ(context.ref_symbols_by_name.at("ev").symbol_index, 1u);
    EXPECT_EQ(context.ref_symbols_by_name.at("ev").section_index, N64Zarnet::EVENT_SECTION);

    EXPECT_TRUE(context.add_callback(7, 9));  // indices are the reader's to check
    // The arguments are the event index first, then the function index.
    EXPECT_EQ(context.callbacks[0].function_index, 9u);
    EXPECT_EQ(context.callbacks[0].dependency_event_index, 7u);
}

TEST(RecompilerContext, MovedFromContextIsEmptyAndReusable) {
    Context source;
    source.add_dependency("a");
    source.functions.emplace_back().vram = 0x80000000;
    // Both flags are set to the opposite of their defaults, so a missing reset in the moved-from
    // object would show.
    source.skip_addend_check = false;
    source.trace_entry = true;

    Context target;
    target.add_dependency("old");
    target = std::move(source);
    EXPECT_EQ(target.dependencies, (std::vector<std::string>{"a"}));
    EXPECT_EQ(target.functions.size(), 1u);
    EXPECT_FALSE(target.skip_addend_check);

    // The language promises little about a moved-from object; these checks demand more, namely
    // empty containers and flags back at their defaults.
    EXPECT_TRUE(source.dependencies.empty());
    EXPECT_TRUE(source.functions.empty());
    EXPECT_TRUE(source.dependency_event_indices.empty());
    EXPECT_TRUE(source.skip_addend_check);
    EXPECT_FALSE(source.trace_entry);
    EXPECT_TRUE(source.add_dependency("a"));  // refilled from scratch

    Context constructed(std::move(target));
    EXPECT_EQ(constructed.functions.size(), 1u);
    EXPECT_TRUE(target.functions.empty());
}

}  // namespace
