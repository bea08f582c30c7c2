/*
 * Picks the light preset whose hash list best matches the hashes seen in the scene.
 * VenueSelector::update takes one frame's hashes and keeps two records: a two-second window that
 * votes slowly, and the last two non-empty frames, which can switch the venue at once when the
 * scene cuts. Both feed bestVenue through a hash-present callback, and a venue index of -1 means
 * that none matches. The time passed to update must not run backwards, as old frames are expired
 * from the front.
 */
#include <algorithm>

#include "lumir/qrv_logic_light_presets.h"

namespace Lumir::QrvLogic {

namespace {

const std::vector<uint64_t> &effectiveMatch(const LightPreset &preset) {
    return preset.uniqueMatch.empty() ? preset.match : preset.uniqueMatch;
}

bool frameHas(const VenueSelector::Frame &frame, uint64_t hash) {
    // The search needs sorted hashes, which update provides before it stores a frame.
    return std::binary_search(frame.hashes.begin(), frame.hashes.end(), hash);
}

constexpr double WindowSeconds = 2.0;
constexpr double RecentSeconds = 0.25;
constexpr double HoldSeconds = 1.0 / 3.0;

} // namespace

float venueMatchScore(const LightPreset &preset, const HashPresent &present) {
    const std::vector<uint64_t> &list = effectiveMatch(preset);
    if (list.empty()) return 0.0f;
    size_t hits = 0;
    for (uint64_t hash : list) hits += present(hash) ? 1 : 0;
    return float(hits) / float(list.size());
}

int32_t bestVenue(const std::vector<LightPreset> &venues, const HashPresent &present, float minScore) {
    float best = minScore;
    int32_t result = -1;
    for (size_t i = 0; i < venues.size(); i++) {
        if (venues[i].match.empty()) continue;
        const float score = venueMatchScore(venues[i], present);
        // The minimum itself is enough, and on a tie the later venue wins; recentLeader, by
        // contrast, keeps the earlier one.
        if (score >= best) {
            best = score;
            result = int32_t(i);
        }
    }
    return result;
}

bool VenueSelector::inAllRecent(uint64_t hash) const {
    // True for every hash when recent is empty, so callers check recent first.
    return std::all_of(recent.begin(), recent.end(), [hash](const Frame &f) { return frameHas(f, hash); });
}

bool VenueSelector::inAnyRecent(uint64_t hash) const {
    return std::any_of(recent.begin(), recent.end(), [hash](const Frame &f) { return frameHas(f, hash); });
}

// Returns 0 when the venue stays, 1 when the vote changed it and 2 for a cut.
int32_t VenueSelector::update(const std::vector<LightPreset> &venues, const std::vector<uint64_t> &hashes, double now) {
    std::vector<uint64_t> h = hashes;
    std::sort(h.begin(), h.end());
    // Without duplicates, each count is the number of window frames that hold the hash, which lets
    // expiry subtract exactly what was added.
    h.erase(std::unique(h.begin(), h.end()), h.end());

    for (uint64_t hash : h) counts[hash]++;
    window.push_back(Frame{now, h});
    while (!window.empty() && window.front().time <= now - WindowSeconds) {
        for (uint64_t hash : window.front().hashes) {
            const auto it = counts.find(hash);
            if (it != counts.end() && --it->second == 0) counts.erase(it);
        }
        window.pop_front();
    }

    if (!h.empty()) {
        recent.push_back(Frame{now, h});
        if (recent.size() == 3) recent.pop_front();
    }
    while (!recent.empty() && recent.front().time < now - RecentSeconds) recent.pop_front();

    const HashPresent allRecent = [this](uint64_t hash) { return inAllRecent(hash); };
    const HashPresent anyRecent = [this](uint64_t hash) { return inAnyRecent(hash); };
    recentBest = recent.size() == 2 ? bestVenue(venues, allRecent, 0.5f) : -1;
    // The list may have shrunk since the last call.
    if (current >= int32_t(venues.size())) current = -1;

    if (allowCuts && !h.empty() && recentBest >= 0 && recentBest != current) {
        // Cuts only if the old venue has nearly gone: at most 0.2 of its list across both recent
        // frames.
        if (current == -1 || effectiveMatch(venues[size_t(current)]).empty() ||
            venueMatchScore(venues[size_t(current)], anyRecent) <= 0.2f) {
            restartWindow(now);
            current = candidate = recentBest;
            return 2;
        }
    }
    if (allowCuts && !h.empty() && current >= 0 && recent.size() == 2 && recentBest == -1) {
        const LightPreset &venue = venues[size_t(current)];
        if (effectiveMatch(venue).empty() || venueMatchScore(venue, anyRecent) == 0.0f) {
            const auto [fresh, stable] = recentNew();
            // Leaves for no venue only when the scene is mostly new: 8 fresh of 10 stable hashes
            // pass, 8 of 11 do not.
            if (fresh >= 8 && double(fresh) >= 0.8 * double(stable)) {
                restartWindow(now);
                current = candidate = -1;
                return 2;
            }
        }
    }

    const int32_t vote = bestVenue(venues, [this](uint64_t hash) { return counts.count(hash) != 0; }, 0.5f);
    if (vote == current) {
        candidate = vote;
        return 0;
    }
    if (vote == candidate) {
        // A new vote must hold for a third of a second; a change of candidate restarts the clock.
        if (now - candidateSince >= HoldSeconds) {
            current = vote;
            return 1;
        }
        return 0;
    }
    candidate = vote;
    candidateSince = now;
    return 0;
}

void VenueSelector::restartWindow(double now) {
    window.clear();
    counts.clear();
    for (const Frame &frame : recent) {
        // Recent frames are restamped with now, so the old scene stops voting while the new one
        // has counts to start from.
        window.push_back(Frame{now, frame.hashes});
        for (uint64_t hash : frame.hashes) counts[hash]++;
    }
}

void VenueSelector::reset() {
    window.clear();
    counts.clear();
    recent.clear();
    current = recentBest = candidate = -1;
    candidateSince = 0.0;
}

std::pair<uint32_t, uint32_t> VenueSelector::recentNew() const {
    if (recent.empty()) return {0, 0};
    uint32_t fresh = 0, stable = 0;
    for (uint64_t hash : recent.back().hashes) {
        if (!inAllRecent(hash)) continue;
        stable++;
        const auto it = counts.find(hash);
        // Present in the window no more often than in the recent frames, so the hash is new.
        if (it != counts.end() && it->second <= recent.size()) fresh++;
    }
    return {fresh, stable};
}

std::pair<int32_t, float> VenueSelector::recentLeader(const std::vector<LightPreset> &venues) const {
    if (venues.empty()) return {-1, 0.0f};
    // An empty recent list holds no hash at all.
    const HashPresent allRecent = [this](uint64_t hash) { return !recent.empty() && inAllRecent(hash); };
    int32_t leader = 0;
    float best = venueMatchScore(venues[0], allRecent);
    for (size_t i = 1; i < venues.size(); i++) {
        const float score = venueMatchScore(venues[i], allRecent);
        if (score > best) {
            best = score;
            leader = int32_t(i);
        }
    }
    return {leader, best};
}

std::vector<uint64_t> newVenueMatch(const std::vector<std::pair<uint64_t, uint32_t>> &scene,
                                    const std::vector<LightPreset> &venues, size_t limit) {
    std::vector<std::pair<uint64_t, uint32_t>> unknown;
    for (const auto &entry : scene) {
        const bool listed = std::any_of(venues.begin(), venues.end(), [&entry](const LightPreset &venue) {
            return std::find(venue.match.begin(), venue.match.end(), entry.first) != venue.match.end();
        });
        if (!listed) unknown.push_back(entry);
    }
    // Stable, so entries with equal counts keep their scene order when limit cuts the list.
    std::stable_sort(unknown.begin(), unknown.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    std::vector<uint64_t> result;
    for (size_t i = 0; i < unknown.size() && i < limit; i++) result.push_back(unknown[i].first);
    return result;
}

} // namespace Lumir::QrvLogic
