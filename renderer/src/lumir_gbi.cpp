// Microcode identification.
//
// A task names its microcode only by the guest addresses of its code (text)
// and data. Both segments are hashed incrementally (XXH3-64, seed 0) and the
// digest of each prefix length is compared with the rows of that length; the
// longest matching prefix wins. The variant named by both the text match and
// the data match is the task's microcode, and its family picks the table.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <xxhash.h>

#include "lumir/lumir_gbi.h"

namespace Lumir {

namespace {
void sortByLength(std::vector<GBISegment> &rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const GBISegment &a, const GBISegment &b) { return a.length < b.length; });
}

// Index of the longest row whose prefix hash matches, or -1. Bytes past the
// end of guest memory are never read: rows reaching past it do not match.
// With `describe`, the hash of each row still to be measured is printed and
// `described` set.
int matchSegment(const std::vector<GBISegment> &rows, const uint8_t *rdram, size_t rdramSize, uint32_t address,
                 bool describe, bool &described) {
    const uint64_t available = address < rdramSize ? rdramSize - address : 0;
    XXH3_state_t *digest = XXH3_createState();
    XXH3_64bits_reset(digest);
    uint64_t hashed = 0;
    uint64_t value = XXH3_64bits_digest(digest);
    int match = -1;
    for (size_t i = 0; i < rows.size(); i++) {
        const GBISegment &row = rows[i];
        if (row.length > available) {
            break; // sorted by length: every later row reaches past the end too
        }
        if (row.length > hashed) {
            XXH3_64bits_update(digest, rdram + address + hashed, row.length - hashed);
            hashed = row.length;
            value = XXH3_64bits_digest(digest);
        }
        if (value == row.hash) {
            match = int(i);
        }
        if (describe && row.hash == UnmeasuredSegmentHash) {
            described = true;
            printf("HASH: 0x%016" PRIX64 "ULL SIZE: 0x%" PRIX64 "\n", uint64_t(value), hashed);
        }
    }
    XXH3_freeState(digest);
    return match;
}

uint64_t prefixHash(const uint8_t *rdram, size_t rdramSize, uint32_t address, uint32_t length) {
    const uint64_t available = address < rdramSize ? rdramSize - address : 0;
    return XXH3_64bits(rdram + address, std::min<uint64_t>(length, available));
}

// Console value of guest memory (32-bit words are stored in host order).
uint32_t guestWord(const uint8_t *rdram, size_t size, uint64_t offset) {
    if (offset + 4 > size) return 0;
    uint32_t v;
    std::memcpy(&v, rdram + offset, 4);
    return v;
}

uint16_t guestHalf(const uint8_t *rdram, size_t size, uint64_t offset) {
    if (offset + 2 > size) return 0;
    uint16_t v;
    std::memcpy(&v, rdram + (offset ^ 2), 2);
    return v;
}
} // namespace

GBIManager::GBIManager() : GBIManager(builtInTextSegments(), builtInDataSegments()) {}

GBIManager::GBIManager(std::vector<GBISegment> text, std::vector<GBISegment> data)
    : textSegments(std::move(text)), dataSegments(std::move(data)) {
    GBI_EXTENDED::initialize();
    sortByLength(textSegments);
    sortByLength(dataSegments);
}

GBI *GBIManager::getGBIForRDP() {
    GBI &rdp = gbis[uint32_t(GBIUCode::RDP)];
    if (rdp.ucode == GBIUCode::None) {
        rdp.ucode = GBIUCode::RDP;
        GBI_RDP::setup(&rdp, false);
    }
    return &rdp;
}

GBIFunction GBIManager::getExtendedFunction() const { return GBI_EXTENDED::extendedOp; }

GBI *GBIManager::getGBIForUCode(const uint8_t *rdram, size_t rdramSize, uint32_t textAddress, uint32_t dataAddress) {
    const bool describe = describedLookups < MaxDescribedLookups;
    bool described = false;
    const int text = matchSegment(textSegments, rdram, rdramSize, textAddress, describe, described);
    const int data = matchSegment(dataSegments, rdram, rdramSize, dataAddress, describe, described);
    const GBIInstance *instance = nullptr;
    if (text >= 0 && data >= 0) {
        for (const GBIInstance *candidate : textSegments[text].candidates) {
            const auto &shared = dataSegments[data].candidates;
            if (std::find(shared.begin(), shared.end(), candidate) != shared.end()) {
                instance = candidate;
            }
        }
    }
    if (describe && (text < 0 || data < 0)) {
        described = true;
        fprintf(stderr, "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        deduceGBIInformation(rdram, rdramSize, dataAddress);
        for (uint32_t length : {0x1000u, 0x1198u, 0x13A0u, 0x1408u}) {
            fprintf(stderr, "[qrv][gbi] texthash(len=0x%X)=0x%016" PRIX64 "ULL text=0x%X\n", length,
                    prefixHash(rdram, rdramSize, textAddress, length), textAddress);
        }
        for (uint32_t length : {0x420u, 0x800u}) {
            fprintf(stderr, "[qrv][gbi] datahash(len=0x%X)=0x%016" PRIX64 "ULL data=0x%X\n", length,
                    prefixHash(rdram, rdramSize, dataAddress, length), dataAddress);
        }
    } else if (describe && instance == nullptr) {
        described = true;
        fprintf(stderr, "Unable to find a GBI that is shared between the text and data segment. Is the GBI database "
                        "configured incorrectly?\n");
    }
    if (described && ++describedLookups == MaxDescribedLookups) {
        fprintf(stderr, "[qrv][gbi] %u microcode lookups described; further ones are not\n", MaxDescribedLookups);
    }
    if (instance == nullptr) {
        return nullptr;
    }

    GBI &slotGBI = gbis[uint32_t(instance->ucode)];
    if (slotGBI.ucode == GBIUCode::None) {
        fprintf(stderr, "[qrv][gbi] matched ucode: name='%s' enum=%d (text=0x%X data=0x%X)\n", instance->name,
                int(instance->ucode), textAddress, dataAddress);
        slotGBI.ucode = instance->ucode;
        setupFamily(&slotGBI, instance->ucode);
    }
    slotGBI.flags = instance->flags;
    slotGBI.pointLighting = instance->pointLighting;
    return &slotGBI;
}

void GBIManager::deduceGBIInformation(const uint8_t *rdram, size_t rdramSize, uint32_t dataAddress) {
    constexpr size_t Bytes = 2048;
    char data[Bytes];
    const uint64_t available = dataAddress < rdramSize ? std::min<uint64_t>(Bytes, rdramSize - dataAddress) : 0;
    std::memset(data, 0, sizeof(data));
    for (uint64_t i = 0; i < available; i++) {
        data[i] = char(rdram[(dataAddress + i) ^ 3]);
    }

    const std::string_view bytes(data, available);
    const size_t start = bytes.find("RSP");
    if (start == std::string_view::npos) {
        return;
    }
    size_t end = start;
    while (end < bytes.size() && uint8_t(bytes[end]) > 0x0A) end++;
    const std::string_view name = bytes.substr(start, end - start);
    fprintf(stderr, "Detected name in data: %.*s\n", int(name.size()), name.data());

    if (name.find("2.") == std::string_view::npos) {
        return;
    }
    if (name.find("F3DEX") != std::string_view::npos) {
        fprintf(stderr, "Detected text size is 0x%X\n",
                guestWord(rdram, rdramSize, uint64_t(dataAddress) + 0x410) +
                    guestHalf(rdram, rdramSize, uint64_t(dataAddress) + 0x414) + 1);
        fprintf(stderr, "Estimated data size is 0x%X\n", guestHalf(rdram, rdramSize, uint64_t(dataAddress) + 0x380));
    }
    if (name.find("S2DEX") != std::string_view::npos) {
        fprintf(stderr, "Detected text size is 0x%X\n",
                guestWord(rdram, rdramSize, uint64_t(dataAddress) + 0x31C) +
                    guestHalf(rdram, rdramSize, uint64_t(dataAddress) + 0x320) + 1);
    }
}

} // namespace Lumir
