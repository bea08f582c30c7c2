// The motion stream loader over a small synthetic cartridge image, through
// the runtime's own cartridge DMA and message queues: the transfers, waits
// and ready buffer of each request and advance, the loader's start and stop
// (a stop waits for a transfer in flight before freeing), the header table
// and the look-ups of a motion's header and record.
#include <map>
#include <vector>

#include "game_code/motion_layout.hpp"
#include "game_test_kit.hpp"
#include "velmoor/message_queues.hpp"
#include "zarnet/cartridge.hpp"
#include "zarnet/game.hpp"

// Drives the motion stream loader against a small built-up cartridge image and checks what it
// transfers, what it waits for and what it leaves in guest memory. The set-up writes the image,
// replaces the heap and file look-up routines, and wraps the runtime's DMA and receive calls so
// that transfers, waits and frees are logged in order. Tests that need live slots run start()
// first, while the look-up tests write their tables straight into guest memory. Completions can be
// held back per queue, which lets a test stop the loader with a transfer still in flight.
GAME_DECL(80010F80);
GAME_DECL(800115E0);
GAME_DECL(800116AC);
GAME_DECL(800116EC);
GAME_DECL(8001170C);
GAME_DECL(80011690);
GAME_DECL(8001178C);
GAME_DECL(800118C0);
GAME_DECL(800118F4);
GAME_DECL(80011AA8);
GAME_DECL(800123FC);
GAME_DECL(800124F4);
GAME_DECL(8001258C);

namespace {

using namespace game_test;

using namespace game_code::motion;
using namespace game_code::motion::stream_slot;

constexpr uint32_t kHandle = 0x807FFF00;
constexpr uint32_t kHeapStart = 0x80400000;
// Eight records of 36 bytes. A record is found by file number minus 6800, so the table covers
// files 6800 to 6807.
constexpr uint32_t kRecordsSize = 36 * 8;

// Motion files of the image: number, cartridge start, key poses.
struct MotionFile {
    uint32_t number, start, poses;
};
// One key pose leaves nothing to fetch ahead, three are used up after two advances, and five allow
// a start from the middle with data still left over.
constexpr MotionFile kFiles[] = {{6800, 0x1000, 3}, {6801, 0x2000, 1}, {6802, 0x3000, 5}};
constexpr uint32_t kRecordsStart = 0x4000;

// The sum is cut to a byte, so at the same index neighbouring key poses differ by 31 and
// neighbouring files by 7, and a buffer filled from the wrong one fails the comparison. Byte 0 of
// key pose 1 in file 6800 is 47600 + 31 = 47631, which is stored as 0x0F.
uint8_t pose_byte(uint32_t file, uint32_t pose, uint32_t i) { return uint8_t(file * 7 + pose * 31 + i); }

class MotionStream : public GameCodeTest {
protected:
    struct Transfer {
        uint32_t rom, ram, size, queue, priority;
    };
    // Filled by the DMA wrapper before the runtime's own call runs, in the order the loader issues
    // its requests.
    std::vector<Transfer> transfers;
    std::vector<uint32_t> waits; // queues received on
    // Addresses given to the heap's free routine. The fake heap does not reuse memory, so an
    // address stands for the same block throughout a test.
    std::vector<uint32_t> freed;
    std::map<uint32_t, std::vector<uint8_t>> held; // completions held back: queue -> requests

    void SetUp() override {
        GameCodeTest::SetUp();
        std::vector<uint8_t> image(0x5000, 0);
        for (const MotionFile& f : kFiles) {
            // Guest data is big-endian. 6800 is 0x1A90, so its header reads 03 90 00 06: three key
            // poses, the low byte of the number, then six frames.
            image[f.start] = uint8_t(f.poses);      // header halfword 0
            image[f.start + 1] = uint8_t(f.number); // distinct bytes
            image[f.start + 2] = 0;                 // halfword 1: frame count
            // Two frames per key pose, so an odd frame lies between two stored poses.
            image[f.start + 3] = uint8_t(2 * f.poses);
            for (uint32_t k = 0; k < f.poses; ++k) {
                for (uint32_t i = 0; i < kKeyPoseSize; ++i) {
                    // Key poses follow the four header bytes without padding: pose 1 of file 6800
                    // starts at 0x1000 + 4 + 98 = 0x1066.
                    image[f.start + 4 + kKeyPoseSize * k + i] = pose_byte(f.number, k, i);
                }
            }
        }
        for (uint32_t i = 0; i < kRecordsSize; ++i) image[kRecordsStart + i] = uint8_t(0x40 + i);
        // Copied before the move below, because the record loading fake still reads these bytes
        // after the runtime has taken the image over.
        image_ = image;
        zarnet::set_rom_contents(std::move(image));
        start_console_os();

        // A heap that only grows. Sizes are rounded up to 16, so tests can work out addresses: the
        // first block is at kHeapStart, and a block of 20 bytes puts the next one 32 bytes further
        // on.
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(next_block_);
            next_block_ += (U32(c->r4) + 15) & ~15u;
        });
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) { freed.push_back(U32(c->r4)); });
        // Writes the four words of a file's cartridge record: start, end, size and zero. A number
        // the image does not hold gets start and size 0, which the header table test needs because
        // it looks up far more files than the three here.
        fake(0x80003DC4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t record = U32(c->r4), number = U32(c->r5) & 0xFFFF;
            uint32_t start = 0, size = 0;
            for (const MotionFile& f : kFiles) {
                if (f.number == number) start = f.start, size = 4 + kKeyPoseSize * f.poses;
            }
            if (number == kRecordFile) start = kRecordsStart, size = kRecordsSize;
            w32(record, start);
            w32(record + 4, start + size);
            w32(record + 8, size);
            w32(record + 12, 0);
        });
        fake(0x80003E88, [this](uint8_t*, zarnet_context* c) {
            for (uint32_t i = 0; i < kRecordsSize; ++i) w8(U32(c->r6) + i, image_[kRecordsStart + i]);
        });
        fake(0x8001F4FC); // strand contacts
        fake_entry(&osCartRomInit_zarnet, [this](uint8_t*, zarnet_context* c) {
            w32(kHandle + 0x0C, 0xB0000000);
            c->r2 = guest(kHandle);
        });
        // The runtime's DMA and receive, recorded; a held queue keeps its
        // completion until a receive on it.
        fake_entry(&osEPiStartDma_zarnet, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t request = U32(c->r5);
            // The request is copied out by value: priority at +2, reply queue at +4, guest address
            // at +8, cartridge offset at +0xC and size at +0x10.
            transfers.push_back({w32(request + 0xC), w32(request + 8), w32(request + 0x10), w32(request + 4),
                                 w8(request + 2)});
            const uint32_t queue = w32(request + 4);
            if (hold_completions_) {
                // The reply queue is blanked only for the length of the runtime's call, so no
                // completion reaches it, and is then put back so the loader finds its request
                // unchanged. The entry added to held stands for the completion still owed.
                w32(request + 4, 0);
                osEPiStartDma_zarnet(r, c);
                w32(request + 4, queue);
                held[queue].push_back(0);
                return;
            }
            osEPiStartDma_zarnet(r, c);
        });
        fake_entry(&osRecvMesg_zarnet, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t queue = U32(c->r4);
            waits.push_back(queue);
            // The number of frees at the moment of the wait shows whether memory was given back
            // before the transfer into it had finished.
            frees_at_wait.push_back(freed.size());
            auto it = held.find(queue);
            if (it != held.end() && !it->second.empty()) {
                it->second.pop_back();
                // The owed completion is posted before the real receive runs. Without it the
                // receive would find its queue empty and have nothing to return.
                velmoor::post_external_message(queue, 0);
            }
            osRecvMesg_zarnet(r, c);
        });
    }
    void TearDown() override {
        GameCodeTest::TearDown();
        // The image belongs to the runtime, not to the fixture, so it is emptied here to keep it
        // from reaching the next test.
        zarnet::set_rom_contents({});
    }

    uint32_t stream_at(uint32_t slot = 0) const { return stream(slot); }
    // Buffers are separate heap blocks, so the slot holds pointers to them, read afresh at each
    // call. The queues below lie inside the slot itself, 24 bytes apart.
    uint32_t buffer(uint32_t index, uint32_t slot = 0) const { return w32(stream_at(slot) + kBuffers + 4 * index); }
    uint32_t queue(uint32_t index, uint32_t slot = 0) const { return stream_at(slot) + kQueues + 24 * index; }

    // Runs the loader's start and then forgets any transfers and waits it made, so a test sees
    // just its own. The lists freed and frees_at_wait are not cleared.
    void start() {
        call(func_800118F4, {});
        transfers.clear();
        waits.clear();
    }

    // The ready buffer holds key pose `pose` of `file`.
    void expect_ready_pose(uint32_t file, uint32_t pose, uint32_t slot = 0) {
        // The ready byte is a buffer index, 0 or 1. The assertion in the loop leaves this helper
        // at the first wrong byte, but the calling test goes on.
        const uint32_t b = buffer(w8(stream_at(slot) + kReady), slot);
        for (uint32_t i = 0; i < kKeyPoseSize; ++i) {
            ASSERT_EQ(w8(b + i), pose_byte(file, pose, i)) << "key pose " << pose << " byte " << i;
        }
    }

    bool hold_completions_ = false;
    // One entry per receive, like waits. Since start() clears waits alone, a test that pairs the
    // two by index must clear both itself.
    std::vector<size_t> frees_at_wait;

private:
    uint32_t next_block_ = kHeapStart;
    std::vector<uint8_t> image_;
};

TEST_F(MotionStream, StartSetsUpFourSlotsTheRecordTableAndTheHandle) {
    // Non-zero values are planted first, so that the checks after the start can tell a byte that
    // was cleared from one that was never touched.
    for (uint32_t s = 0; s < 4; ++s) {
        for (uint32_t k = 0; k < 8; ++k) {
            w8(kContactStrands + 8 * s + k, 0x55);
            w8(kContactSides + 8 * s + k, 0x66);
        }
        w8(kBodyClasses + s, 9);
    }
    w8(kMatchByte, 7);
    start();
    const uint32_t records = w32(kRecordTable);
    // The record table is the first block taken from the heap. Its byte 5 is 0x40 + 5, which shows
    // that the records were really loaded.
    EXPECT_EQ(records, kHeapStart);
    EXPECT_EQ(w8(records + 5), 0x45u);
    EXPECT_EQ(w32(kCartHandle), kHandle);
    EXPECT_EQ(w16(kSoundsEnabled), 1u);
    EXPECT_EQ(w8(kMatchByte), 0u);
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const uint32_t at = stream(s);
        EXPECT_EQ(w8(at + kFirstUpdate), 1u);
        EXPECT_EQ(w8(at + kSameMotion), 0u);
        // 0xFFFF is -1 as a signed halfword and matches no motion file, so the first request on a
        // slot counts as a change of file.
        EXPECT_EQ(w16(at + kFile), 0xFFFFu);
        EXPECT_EQ(w16(at + kLastFrame), 0xFFFFu);
        EXPECT_EQ(w8(at + kReady), 0u);
        EXPECT_EQ(w8(at + kInFlight), 0u);
        EXPECT_NE(buffer(0, s), buffer(1, s));
        // One message each, in the slot's own message words.
        for (uint32_t q = 0; q < 2; ++q) {
            // A queue keeps its capacity at +0x10 and the address of its message array at +0x14.
            // The two queues of a slot must not share a message word, or one completion would
            // overwrite the other.
            EXPECT_EQ(w32(queue(q, s) + 0x10), 1u);
            EXPECT_EQ(w32(queue(q, s) + 0x14), at + kMessages + 4 * q);
        }
        EXPECT_EQ(w8(kContactStrands + 8 * s), 0x55u) << "entry 0 is left alone";
        EXPECT_EQ(w8(kContactSides + 8 * s), 0x66u);
        for (uint32_t k = 1; k < 8; ++k) {
            EXPECT_EQ(w8(kContactStrands + 8 * s + k), 0xFFu);
            EXPECT_EQ(w8(kContactSides + 8 * s + k), 0u);
        }
        EXPECT_EQ(w8(kBodyClasses + s), 0u);
    }
}

// Each step's transfers (cartridge offset, buffer, size, priority), the
// queues waited on and the state after it. A whole three-key-pose motion,
// then a one-key-pose one, then an odd start frame.
TEST_F(MotionStream, RequestsAndAdvancesKeepOneTransferInFlight) {
    start();
    struct Dma {
        uint32_t rom, buffer, size, priority;
    };
    struct Step {
        const char* what;
        int request_file; // -1: advance
        int frame;        // -1: from the first key pose
        std::vector<Dma> dma;
        std::vector<uint32_t> waits;
        uint32_t ready, in_flight, remaining;
        int ready_pose; // -1: not checked
    };
    // Address of key pose 0 in each file, just past the four header bytes.
    const uint32_t a = 0x1004, b = 0x2004, c = 0x3004;
    // The steps run in order on slot 0 and depend on each other. The first request takes 2 * 98 of
    // the 294 bytes, leaving 98. The advance waits on queue 1, makes that buffer ready and refills
    // buffer 0. Frame 3 is halved to key pose 1, leaving 490 - 98 - 196 = 196. A request made with
    // a transfer still in flight first waits for that one, hence the waits {1, 0}.
    const Step steps[] = {
        {"request 6800 from frame 0", 6800, 0, {{a, 0, 98, 1}, {a + 98, 1, 98, 0}}, {0}, 0, 1, 98, 0},
        {"advance", -1, 0, {{a + 196, 0, 98, 0}}, {1}, 1, 1, 0, 1},
        {"advance drains", -1, 0, {}, {0}, 0, 0, 0, 2},
        {"advance with nothing left", -1, 0, {}, {}, 0, 0, 0, 2},
        {"one key pose", 6801, 0, {{b, 0, 98, 1}}, {0}, 0, 0, 0, 0},
        {"odd frame 3 streams from key pose 1", 6802, 3, {{c + 98, 0, 98, 1}, {c + 196, 1, 98, 0}}, {0}, 0, 1,
         196, 1},
        {"frame 2 the same", 6802, 2, {{c + 98, 0, 98, 1}, {c + 196, 1, 98, 0}}, {1, 0}, 0, 1, 196, 1},
        {"from the first key pose", 6802, -1, {{c, 0, 98, 1}, {c + 98, 1, 98, 0}}, {1, 0}, 0, 1, 294, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        transfers.clear();
        waits.clear();
        if (step.request_file < 0) {
            call(func_8001258C, {0});
        } else if (step.frame < 0) {
            call(func_800124F4, {0, uint32_t(step.request_file)});
        } else {
            call(func_800123FC, {0, uint32_t(step.request_file), uint32_t(step.frame)});
        }
        ASSERT_EQ(transfers.size(), step.dma.size());
        for (size_t i = 0; i < step.dma.size(); ++i) {
            EXPECT_EQ(transfers[i].rom, step.dma[i].rom) << i;
            EXPECT_EQ(transfers[i].ram, buffer(step.dma[i].buffer)) << i;
            EXPECT_EQ(transfers[i].size, step.dma[i].size) << i;
            EXPECT_EQ(transfers[i].priority, step.dma[i].priority) << i;
            EXPECT_EQ(transfers[i].queue, queue(step.dma[i].buffer)) << i;
        }
        std::vector<uint32_t> expected_waits;
        for (uint32_t q : step.waits) expected_waits.push_back(queue(q));
        EXPECT_EQ(waits, expected_waits);
        EXPECT_EQ(w8(stream_at() + kReady), step.ready);
        EXPECT_EQ(w8(stream_at() + kInFlight), step.in_flight);
        EXPECT_EQ(w32(stream_at() + kRemaining), step.remaining);
        if (step.request_file >= 0) EXPECT_EQ(int16_t(w16(stream_at() + kFile)), step.request_file);
        // An advance names no file. The advances in the table all follow the request for 6800, so
        // that file is assumed.
        const uint32_t file = step.request_file >= 0 ? uint32_t(step.request_file) : 6800;
        if (step.ready_pose >= 0) expect_ready_pose(file, uint32_t(step.ready_pose));
    }
    // Every key pose after the first starts at an offset = 2 mod 4.
    EXPECT_EQ((a + 98) % 4, 2u);
}

TEST_F(MotionStream, RequestFromAFrameResetsTheLastFrameAndTheOtherDoesNot) {
    start();
    // 12 is planted as a frame already reached, to show which of the two requests overwrites it.
    w16(stream_at() + kLastFrame, 12);
    call(func_800124F4, {0, 6800});
    EXPECT_EQ(w16(stream_at() + kLastFrame), 12u);
    call(func_800123FC, {0, 6800, 4});
    EXPECT_EQ(w16(stream_at() + kLastFrame), 0xFFFFu);
}

// Contacts are undone before another file streams, not before the same one
// from another frame. Entry 0 still holds strand 0, side 0 at the first undo.
TEST_F(MotionStream, OnlyADifferentFileUndoesTheContacts) {
    start();
    auto contacts = [this] { return calls_to(0x8001F4FC); };
    call(func_800123FC, {1, 6800, 0});
    ASSERT_EQ(contacts().size(), 1u);
    EXPECT_EQ(contacts()[0].a0, 1u);
    EXPECT_EQ(contacts()[0].a1, 0u);
    EXPECT_EQ(contacts()[0].a2, 0u);
    EXPECT_EQ(contacts()[0].a3, 0u);
    // Slot 1's contact tables start 8 bytes in, and this is entry 3: strand 1, side 2. The undo
    // call receives the side in a2 and the strand in a3.
    w8(kContactStrands + 8 + 3, 1);
    w8(kContactSides + 8 + 3, 2);
    call(func_800123FC, {1, 6800, 2});
    EXPECT_EQ(contacts().size(), 1u);
    call(func_800123FC, {1, 6802, 2});
    ASSERT_EQ(contacts().size(), 2u);
    EXPECT_EQ(contacts()[1].a1, 0u);
    EXPECT_EQ(contacts()[1].a2, 2u);
    EXPECT_EQ(contacts()[1].a3, 1u);
    // An undone entry goes back to 0xFF, so it is not undone a second time.
    EXPECT_EQ(w8(kContactStrands + 8 + 3), 0xFFu);
}

// The completion of the last transfer is held back: the stop receives it
// before anything of that slot goes back to the heap.
TEST_F(MotionStream, StopWaitsForATransferInFlightBeforeFreeing) {
    start();
    hold_completions_ = true;
    call(func_800124F4, {2, 6802}); // the first completion is consumed, the second held
    ASSERT_EQ(w8(stream(2) + kInFlight), 1u);
    // The ready index is 0 after the request, so the transfer in flight belongs to the other
    // buffer, index 1.
    const uint32_t pending = queue(w8(stream(2) + kReady) ^ 1u, 2);
    ASSERT_EQ(held[pending].size(), 1u);
    waits.clear();
    frees_at_wait.clear();
    freed.clear();
    const uint32_t b0 = buffer(0, 2), b1 = buffer(1, 2), records = w32(kRecordTable);
    call(func_80011AA8, {});
    // Exactly one wait: slots 0, 1 and 3 have nothing in flight, and a receive there would wait
    // for a completion that nobody sends.
    ASSERT_EQ(waits, std::vector<uint32_t>{pending});
    EXPECT_EQ(frees_at_wait[0], 4u) << "slots 0 and 1 only are freed before the wait";
    EXPECT_TRUE(held[pending].empty());
    // Two buffers for each of the four slots, then the record table last, makes nine.
    ASSERT_EQ(freed.size(), 9u);
    EXPECT_EQ(freed[4], b0);
    EXPECT_EQ(freed[5], b1);
    EXPECT_EQ(freed[8], records);
    EXPECT_EQ(buffer(0, 2), 0u);
    EXPECT_EQ(buffer(1, 2), 0u);
    EXPECT_EQ(w32(kRecordTable), 0u);
    EXPECT_EQ(w8(stream(2) + kInFlight), 1u) << "the in-flight byte is left as it was";
}

// The runtime refuses only a request it can never serve: the stream stops
// there rather than retrying for good.
TEST_F(MotionStream, ARefusedTransferStopsTheStreamWithAMessage) {
    start();
    // Replaces the recording wrapper with one that returns -1. No completion follows a refused
    // transfer, so the loader must not wait for one.
    fake_entry(&osEPiStartDma_zarnet, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0xFFFFFFFF); });
    call(func_800124F4, {0, 6800});
    EXPECT_EQ(w8(stream_at() + kInFlight), 0u);
    EXPECT_TRUE(waits.empty());
    EXPECT_NE(run_stderr().find("refused"), std::string::npos);
}

TEST_F(MotionStream, HeaderTableIsBuiltOnceFromEachFilesFirstBytes) {
    fake(0x80000660, [this](uint8_t*, zarnet_context* c) {
        const uint32_t rom = U32(c->r4), to = U32(c->r5);
        ASSERT_EQ(U32(c->r6), 4u);
        // Offsets past the end of the image read as zero.
        for (uint32_t i = 0; i < 4; ++i) w8(to + i, zarnet::get_rom().size() > rom + i ? zarnet::get_rom()[rom + i] : 0);
    });
    // Sets the first byte of the word to 1. The build clears it, which is why the second call
    // further down reads nothing from the cartridge.
    w32(kHeaderTableToBuild, 0x01000000);
    call(func_800115E0, {});
    const uint32_t table = w32(kHeaderTable);
    EXPECT_EQ(table, kHeapStart);
    EXPECT_EQ(calls_to(0x80000660).size(), size_t(kMotionFiles));
    EXPECT_EQ(calls_to(0x80003DC4).back().a1, 13090u);
    EXPECT_EQ(w32(table + 0), 0x03900006u); // file 6800: 3 key poses, low byte of 6800, 6 frames
    EXPECT_EQ(w32(table + 4), 0x01910002u);
    EXPECT_EQ(w32(table + 8), 0x0592000Au);
    EXPECT_EQ(w32(kHeaderTableToBuild), 0u);
    ASSERT_EQ(freed.size(), 1u);
    // The table is allocated first and kept. The scratch block follows it at the table's size
    // rounded up to 16, and is the only block freed.
    EXPECT_EQ(freed[0], kHeapStart + ((kMotionFiles * 4 + 15) & ~15u)) << "the scratch block";
    call(func_800115E0, {});
    EXPECT_EQ(calls_to(0x80000660).size(), size_t(kMotionFiles));
}

TEST_F(MotionStream, HeaderLookUps) {
    constexpr uint32_t kTable = 0x80300000;
    w32(kHeaderTable, kTable);
    // The count is the low ten bits and the value the high six: 0xFC05 splits into 5 and 0x3F.
    w16(kTable + 4 * 7, 0xFC05); // file 6807: count 0x005 with value 0x3F
    w16(kTable + 4 * 7 + 2, 0x8123);
    f64(kCountScale, 0.1);
    // The second halfword is returned signed, so 0x8123 comes back as -32477.
    EXPECT_EQ(call(func_80011690, {6807}), int32_t(int16_t(0x8123)));
    EXPECT_EQ(call(func_800116AC, {6807}), 5);
    // The same routine also leaves the scaled count in f0. The product is formed in double
    // precision and then narrowed, and the bits are compared exactly.
    EXPECT_EQ(ctx.f0.u32l, game_code::float_to_bits(float(0.1 * 5.0)));
    EXPECT_EQ(call(func_800116EC, {6807}), 0x3F);
}

TEST_F(MotionStream, FirstMotionValueAndItsSwitchFrame) {
    constexpr uint32_t kRecords = 0x80300000;
    w32(kRecordTable, kRecords);
    const uint32_t record = kRecords + 36 * 2; // file 6802
    w16(stream_at(3) + kFile, 6802);
    w8(record, 0xA7);
    w8(record + 14, 0x0C);
    const struct {
        uint8_t switch_frame;
        int16_t last_frame;
        int32_t value;
    } cases[] = {{0, 40, 0xA}, {5, 4, 0xA}, {5, 5, 0x0C}, {5, 6, 0x0C}, {5, -1, 0xA}, {200, 199, 0xA}, {200, 200, 0x0C}};
    for (const auto& c : cases) {
        w8(record + 13, c.switch_frame);
        w16(stream_at(3) + kLastFrame, uint16_t(c.last_frame));
        EXPECT_EQ(call(func_8001170C, {3}), c.value) << int(c.switch_frame) << " " << c.last_frame;
    }
}

TEST_F(MotionStream, ParameterRecordFromHeaderAndRecord) {
    constexpr uint32_t kRecords = 0x80300000, kTable = 0x80301000, kOut = 0x80302000;
    w32(kRecordTable, kRecords);
    w32(kHeaderTable, kTable);
    const uint32_t record = kRecords + 36 * 4;
    // Each record byte holds 0x80 plus its index, so an output byte names its source: 0x92 in the
    // expected list comes from record byte 18.
    for (uint32_t i = 0; i < 36; ++i) w8(record + i, uint8_t(0x80 + i));
    w8(record, 0x5C);
    w16(kTable + 16, 0x9E07); // count 0x207, value 0x27
    w16(kTable + 18, 0x4455);
    for (uint32_t i = 0; i < 28; ++i) w8(kOut + i, 0xEE);
    call(func_8001178C, {kOut, 6804});
    EXPECT_EQ(w32(kOut), 0x207u * 4);
    // Byte 0 of the record, 0x5C, is split: its low nibble 0xC lands in output byte 6 and its high
    // nibble 5 in byte 23. Output byte 5 is the top bit of record byte 1. The closing 0xEE shows
    // that byte 27 is not written.
    const uint8_t expected[] = {0x44, 0x81 >> 7, 0x0C, 0x27, 0x83, 0x84, 0x92, 0x93, 0x85, 0x86, 0x87, 0x88,
                                0x89, 0x8A, 0x8B, 0x8C, 0x91, 0x90, 0x82, 0x05, 0x8D, 0x8E, 0x8F, 0xEE};
    for (uint32_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(w8(kOut + 4 + i), expected[i]) << "byte " << 4 + i;

    for (uint32_t i = 0; i < 28; ++i) w8(kOut + i, 0xEE);
    // 6799 lies just below the first motion file, and the output must stay untouched.
    call(func_8001178C, {kOut, 6799});
    for (uint32_t i = 0; i < 28; ++i) EXPECT_EQ(w8(kOut + i), 0xEEu);
    EXPECT_EQ(uint32_t(call(func_800118C0, {6804})), record + 20);
}

} // namespace
