#include <gtest/gtest.h>

#include <set>

#include "lumir/qrv_logic_light_presets.h"

using namespace Lumir::QrvLogic;

namespace {

LightPreset venue(std::vector<uint64_t> match) {
    LightPreset preset;
    preset.match = std::move(match);
    return preset;
}

HashPresent presentIn(std::set<uint64_t> hashes) {
    return [hashes = std::move(hashes)](uint64_t h) { return hashes.count(h) != 0; };
}

// Venues 0..3 with four hashes each: venue v lists 100v + 1 ... 100v + 4.
std::vector<LightPreset> fourVenues() {
    std::vector<LightPreset> venues;
    for (uint64_t v = 0; v < 4; v++) venues.push_back(venue({100 * v + 1, 100 * v + 2, 100 * v + 3, 100 * v + 4}));
    computeUniqueMatches(venues);
    return venues;
}

std::vector<uint64_t> sceneOf(uint64_t v, uint32_t shown = 4) {
    std::vector<uint64_t> hashes;
    for (uint64_t i = 1; i <= shown; i++) hashes.push_back(100 * v + i);
    hashes.push_back(9000); // a texture no venue lists
    return hashes;
}

} // namespace

TEST(VenueSelection, Scoring) {
    LightPreset shared = venue({1, 2, 3, 4});
    EXPECT_EQ(venueMatchScore(LightPreset{}, presentIn({1})), 0.0f);
    EXPECT_EQ(venueMatchScore(shared, presentIn({1, 2, 3})), 0.75f);
    shared.uniqueMatch = {4};
    EXPECT_EQ(venueMatchScore(shared, presentIn({1, 2, 3})), 0.0f);

    const std::vector<LightPreset> venues = {venue({1, 2, 3, 4, 5}), venue({6, 7, 8, 9, 10}), venue({})};
    const auto both = presentIn({1, 2, 3, 4, 6, 7, 8, 9});
    EXPECT_EQ(bestVenue(venues, both, 0.5f), 1); // ties go to the later venue
    EXPECT_EQ(bestVenue(venues, both, 0.8f), 1); // equal to the minimum qualifies
    EXPECT_EQ(bestVenue(venues, both, 0.9f), -1);
    EXPECT_EQ(bestVenue(venues, presentIn({}), 0.0f), 1); // the empty list is never chosen
    EXPECT_EQ(bestVenue({}, both, 0.0f), -1);
}

TEST(VenueSelection, ColdStartCutsOnTheSecondFrame) {
    const auto venues = fourVenues();
    VenueSelector s;
    EXPECT_EQ(s.update(venues, sceneOf(3, 2), 10.0), 0);
    EXPECT_EQ(s.current, -1);
    // A repeated hash counts once.
    std::vector<uint64_t> doubled = sceneOf(3, 2);
    doubled.push_back(301);
    EXPECT_EQ(s.update(venues, doubled, 10.016), 2);
    EXPECT_EQ(s.current, 3);
    EXPECT_EQ(s.counts.at(301), 2u);
    EXPECT_EQ(s.window.size(), 2u);
    EXPECT_EQ(s.window.back().time, 10.016); // restarted with the recent frames

    // With cuts off the same frames wait for the vote.
    VenueSelector slow;
    slow.allowCuts = false;
    double t = 0.0;
    int32_t result = 0;
    for (; t < 0.3; t += 1.0 / 60) EXPECT_EQ(slow.update(venues, sceneOf(3), t), 0) << t;
    for (; result == 0; t += 1.0 / 60) result = slow.update(venues, sceneOf(3), t);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(slow.current, 3);
    EXPECT_NEAR(t - 1.0 / 60, 1.0 / 3.0, 1.0 / 60);
}

TEST(VenueSelection, VoteHoldsForAThirdOfASecond) {
    const auto venues = fourVenues();
    VenueSelector s;
    s.allowCuts = false;
    // Exact times: the leader that holds exactly 1/3 s switches on that update.
    EXPECT_EQ(s.update(venues, sceneOf(1), 0.0), 0);
    EXPECT_EQ(s.candidate, 1);
    EXPECT_EQ(s.update(venues, sceneOf(1), 0.25), 0);
    EXPECT_EQ(s.update(venues, sceneOf(1), 1.0 / 3.0), 1);
    EXPECT_EQ(s.current, 1);

    // Venue 0 (ties go to the later venue, so the current venue 1 keeps
    // them) leads once venue 1's frames leave the two-second window; a
    // leader that falls back before 1/3 s never becomes current, and its
    // next lead starts the wait again.
    EXPECT_EQ(s.update(venues, sceneOf(0), 2.0), 0);
    EXPECT_EQ(s.candidate, 1);
    EXPECT_EQ(s.update(venues, sceneOf(0), 2.34), 0);
    EXPECT_EQ(s.candidate, 0);
    EXPECT_EQ(s.candidateSince, 2.34);
    EXPECT_EQ(s.update(venues, sceneOf(1), 2.5), 0);
    EXPECT_EQ(s.candidate, 1);
    EXPECT_EQ(s.update(venues, sceneOf(0), 2.7), 0);
    EXPECT_EQ(s.current, 1);
    EXPECT_EQ(s.update(venues, sceneOf(0), 4.6), 0);
    EXPECT_EQ(s.candidate, 0);
    EXPECT_EQ(s.candidateSince, 4.6);
    EXPECT_EQ(s.update(venues, sceneOf(0), 4.9), 0);
    EXPECT_EQ(s.update(venues, sceneOf(0), 4.94), 1);
    EXPECT_EQ(s.current, 0);

    // Losing every venue for a third of a second returns to none.
    EXPECT_EQ(s.update(venues, sceneOf(9), 7.0), 0);
    EXPECT_EQ(s.candidate, -1);
    EXPECT_EQ(s.update(venues, {}, 7.2), 0);
    EXPECT_EQ(s.update(venues, sceneOf(9), 7.34), 1);
    EXPECT_EQ(s.current, -1);
}

TEST(VenueSelection, RecentFrames) {
    const auto venues = fourVenues();
    VenueSelector s;
    s.update(venues, sceneOf(0), 1.0);
    // A frame without world textures joins the window only.
    s.update(venues, {}, 1.1);
    EXPECT_EQ(s.window.size(), 2u);
    EXPECT_EQ(s.recent.size(), 1u);
    EXPECT_EQ(s.recentLeader(venues), (std::pair<int32_t, float>{0, 1.0f}));
    s.update(venues, {}, 1.3);
    EXPECT_TRUE(s.recent.empty()); // expired after 0.25 s
    EXPECT_EQ(s.recentLeader(venues), (std::pair<int32_t, float>{0, 0.0f}));
    EXPECT_EQ(s.recentLeader({}), (std::pair<int32_t, float>{-1, 0.0f}));

    // Updates more than 0.25 s apart never cut; the vote still works.
    VenueSelector sparse;
    EXPECT_EQ(sparse.update(venues, sceneOf(2), 0.0), 0);
    EXPECT_EQ(sparse.update(venues, sceneOf(2), 0.3), 0);
    EXPECT_EQ(sparse.recentBest, -1);
    EXPECT_EQ(sparse.update(venues, sceneOf(2), 0.6), 1);
    EXPECT_EQ(sparse.current, 2);

    s.reset();
    s.allowCuts = false;
    s.reset();
    EXPECT_FALSE(s.allowCuts);
    EXPECT_TRUE(s.window.empty() && s.recent.empty() && s.counts.empty());
    EXPECT_EQ(s.current, -1);
}

TEST(VenueSelection, CutsToAnotherVenueAndToNone) {
    const auto venues = fourVenues();
    VenueSelector s;
    double t = 0.0;
    const auto frame = [&](const std::vector<uint64_t> &hashes) {
        t += 1.0 / 60;
        return s.update(venues, hashes, t);
    };
    frame(sceneOf(0));
    ASSERT_EQ(frame(sceneOf(0)), 2);
    for (int i = 0; i < 60; i++) ASSERT_EQ(frame(sceneOf(0)), 0);

    // Another venue while one of the current venue's textures is still in the
    // recent frames (score 0.25 > 0.2): no cut.
    std::vector<uint64_t> mixed = sceneOf(1);
    mixed.push_back(1);
    EXPECT_EQ(frame(mixed), 0);
    EXPECT_EQ(frame(mixed), 0);
    EXPECT_EQ(s.recentBest, 1);
    // One of its four textures in either recent frame still holds the cut
    // off; with none, the cut comes.
    EXPECT_EQ(frame(sceneOf(1)), 0);
    EXPECT_EQ(frame(sceneOf(1)), 2);
    EXPECT_EQ(s.current, 1);

    // An unknown scene: seven new textures are not enough...
    std::vector<uint64_t> unknown;
    for (uint64_t h = 5000; h < 5007; h++) unknown.push_back(h);
    for (int i = 0; i < 3; i++) EXPECT_EQ(frame(unknown), 0);
    EXPECT_EQ(s.current, 1);
    // ...eight new ones are, within a frame or two.
    s.reset();
    t += 1.0;
    frame(sceneOf(1));
    ASSERT_EQ(frame(sceneOf(1)), 2);
    for (int i = 0; i < 30; i++) frame(sceneOf(1));
    unknown.push_back(5007);
    EXPECT_EQ(frame(unknown), 0);
    EXPECT_EQ(s.recentNew(), (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_EQ(frame(unknown), 2);
    EXPECT_EQ(s.current, -1);
    EXPECT_EQ(s.candidate, -1);
    // Known old textures among the new ones: fewer than 80 % new, no cut.
    s.reset();
    t += 1.0;
    frame(sceneOf(2));
    frame(sceneOf(2));
    for (int i = 0; i < 30; i++) frame(sceneOf(2));
    std::vector<uint64_t> partly = unknown;
    partly.insert(partly.end(), {9000, 7001, 7002});
    for (int i = 0; i < 30; i++) frame({9000, 7001, 7002, 201});
    EXPECT_EQ(frame(partly), 0);
    EXPECT_EQ(frame(partly), 0);
    EXPECT_EQ(s.recentNew(), (std::pair<uint32_t, uint32_t>{8, 11}));
    EXPECT_EQ(s.current, 2);
}

TEST(VenueSelection, NewVenueMatch) {
    const std::vector<LightPreset> venues = {venue({1, 2}), venue({3})};
    std::vector<std::pair<uint64_t, uint32_t>> scene;
    for (uint64_t h = 10; h < 20; h++) scene.push_back({h, uint32_t(h % 3)});
    scene.push_back({1, 100});
    scene.push_back({3, 100});
    const std::vector<uint64_t> all = newVenueMatch(scene, venues, 15);
    EXPECT_EQ(all, (std::vector<uint64_t>{11, 14, 17, 10, 13, 16, 19, 12, 15, 18}));
    EXPECT_EQ(newVenueMatch(scene, venues, 3), (std::vector<uint64_t>{11, 14, 17}));
    EXPECT_TRUE(newVenueMatch(scene, venues, 0).empty());
}
