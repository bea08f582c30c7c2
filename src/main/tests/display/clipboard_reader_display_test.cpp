// The clipboard reader against a clipboard owner of the tests' own, each test
// on an X server of its own: what an owner's answers give a paste, however it
// sends them (at once, late, held, never; in Latin-1, in pieces or chunks,
// malformed, larger than the limit, not text), that each read gets the text
// owned at its request, however many reads are under way, that the
// program's own copy is pasted without asking the program, and that a read
// never takes the clipboard from its owner.
// Where a read must still be under way the owner holds its answer until the
// test lets it go, and those reads wait for their owner far longer than any
// test does; only a test of a read running out of time waits for one to.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qrv/clipboard.hpp"

#include "clipboard_owner.hpp"
#include "clipboard_requestor.hpp"
#include "own_desktop.hpp"

// Last: its macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using qrv_display_test::Answer;
using qrv_display_test::ClipboardOwner;
using qrv_display_test::Order;
using qrv_display_test::OwnDesktop;
using qrv_display_test::OwnerSetup;
using qrv_display_test::program_on_path;
using qrv_display_test::read_clipboard;

const std::string replaced = "\xEF\xBF\xBD";  // U+FFFD

// For reads whose owner answers when the test says: a time none of them
// runs out of unless the reader lost the answer.
qrv::ClipboardReadLimits patient(size_t max_bytes = 16 << 20, int reads_at_once = 8) {
    return {.answer_time = 60s, .max_bytes = max_bytes, .reads_at_once = reads_at_once};
}

// The text a read brought, once it has ended.
std::string text_of(RmlSDL::ClipboardReader& reader, uint64_t ticket) {
    if (!qrv::wait_for_clipboard_read(reader, ticket, 120s)) return "<the read did not end within 120 s>";
    return reader.Take(ticket).value_or("<the read ended but Take handed out nothing>");
}

// Characters of one to four bytes, so the pieces and chunks a large text
// comes in split some of them.
std::string large_text(size_t at_least) {
    std::string text;
    for (int line = 0; text.size() < at_least; ++line) text += std::to_string(line) + " é 한글 😀\n";
    return text;
}

// What a read says of an owner that did not answer in time.
std::string late_line(const std::string& time, xcb_window_t owner, const std::string& whose = "") {
    char window[16];
    std::snprintf(window, sizeof window, "0x%x", unsigned(owner));
    return "[clipboard] The clipboard's owner did not answer within " + time + " (X window " + window + whose +
           "); nothing was pasted.\n";
}

// The whole characters within the first `bytes` of a text.
std::string start_of(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (uint8_t(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

testing::AssertionResult same_text(const std::string& pasted, const std::string& owned) {
    if (pasted == owned) return testing::AssertionSuccess();
    const auto shown = [](const std::string& s) { return s.size() <= 80 ? s : s.substr(0, 80) + "..."; };
    return testing::AssertionFailure() << "pasted " << pasted.size() << " bytes \"" << shown(pasted)
                                       << "\", the owner's text is " << owned.size() << " bytes \""
                                       << shown(owned) << "\"";
}

class ClipboardReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!program_on_path("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
        desktop_ = std::make_unique<OwnDesktop>(64, 64, 0);
        ASSERT_FALSE(desktop_->display().empty()) << "Xvfb did not start";
    }
    std::string display() const { return desktop_->display(); }
    std::unique_ptr<RmlSDL::ClipboardReader> open(qrv::ClipboardReadLimits limits = patient()) const {
        return qrv::open_x11_clipboard_reader(display(), limits);
    }

    std::unique_ptr<OwnDesktop> desktop_;
};

TEST_F(ClipboardReader, PastesTheOwnersTextHoweverItIsSent) {
    struct Sent {
        const char* how;
        OwnerSetup setup;
    };
    const std::vector<Sent> cases = {
        {"UTF8_STRING at once", {.text = "héllo, 한글 😀"}},
        {"an empty text", {.text = ""}},
        {"150 ms late", {.text = "late", .answer = Answer::late}},
        {"STRING only, in Latin-1", {.text = "café ÿ", .string_only = true}},
        {"one property larger than a GetProperty reads", {.text = large_text(3 << 20)}},
        {"INCR in 64 KiB chunks", {.text = large_text(3 << 20), .incr_chunk = 64 << 10}},
        {"INCR announcing far more than it sends",
         {.text = large_text(200 << 10), .incr_chunk = 16 << 10, .incr_claim = 0xFFFFFFFF}},
        {"INCR announcing nothing", {.text = large_text(200 << 10), .incr_chunk = 16 << 10, .incr_claim = 0}},
        {"STRING only in INCR chunks",
         {.text = repeated("café ÿ ", 100'000), .string_only = true, .incr_chunk = 64 << 10}},
    };
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    testing::internal::CaptureStderr();
    for (const Sent& sent : cases) {
        SCOPED_TRACE(sent.how);
        ClipboardOwner owner(display(), sent.setup);
        ASSERT_EQ(owner.failure(), "");
        EXPECT_TRUE(same_text(text_of(*reader, reader->Request()), sent.setup.text));
        if (sent.setup.incr_chunk > 0) EXPECT_GT(owner.chunks_sent(), 1u) << "the owner sent no chunks";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a text that was pasted is nothing to tell";
}

TEST_F(ClipboardReader, AReadGoesOnWithoutAnyoneWaitingUntilTheOwnerAnswers) {
    ClipboardOwner owner(display(), {.text = "held", .answer = Answer::held});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    const uint64_t ticket = reader->Request();
    EXPECT_NE(ticket, 0u);
    ASSERT_TRUE(owner.wait_for_requests(1)) << "the owner got no request within 60 s";
    EXPECT_EQ(reader->Take(ticket), std::nullopt) << "the owner has not answered yet";
    EXPECT_EQ(reader->Take(ticket), std::nullopt) << "asking does not end a read";
    ASSERT_TRUE(owner.answer());
    EXPECT_EQ(text_of(*reader, ticket), "held");
}

TEST_F(ClipboardReader, AnOwnerThatNeverAnswersPastesNothingAndKeepsItsClipboard) {
    ClipboardOwner owner(display(), {.text = "still mine", .answer = Answer::never});
    ASSERT_EQ(owner.failure(), "");
    // The time running out is what is checked.
    auto reader = open({.answer_time = 100ms});
    ASSERT_NE(reader, nullptr);
    testing::internal::CaptureStderr();
    const uint64_t ticket = reader->Request();
    EXPECT_EQ(text_of(*reader, ticket), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), late_line("100 ms", owner.window()));
    ASSERT_TRUE(owner.wait_for_requests(1)) << "the owner got no request within 60 s";
    EXPECT_EQ(owner.requests(), 1u) << "a read that got no answer asks no more";
    EXPECT_TRUE(owner.owns()) << "the reader took the clipboard from its owner";
    owner.set_answer(Answer::at_once);
    EXPECT_EQ(read_clipboard(display()), "still mine") << "what every other program then reads";
}

// As a field keeps the start of a text longer than it.
TEST_F(ClipboardReader, OfATextLargerThanTheLimitItsStartIsPastedAndTheRestIsNotRead) {
    constexpr size_t limit = 64 << 10, chunk = 16 << 10;
    struct Sent {
        const char* how;
        OwnerSetup setup;
        bool pasted;
    };
    const std::vector<Sent> cases = {
        {"one property of the limit", {.text = std::string(limit, 'x')}, true},
        {"INCR of the limit", {.text = std::string(limit, 'x'), .incr_chunk = chunk}, true},
        {"one property of 1 MiB", {.text = large_text(1 << 20)}, false},
        {"INCR of 1 MiB", {.text = large_text(1 << 20), .incr_chunk = chunk}, false},
        {"INCR of 1 MiB announcing nothing",
         {.text = large_text(1 << 20), .incr_chunk = chunk, .incr_claim = 0},
         false},
        // 40,000 bytes of Latin-1 are 80,000 of UTF-8.
        {"Latin-1 under the limit, UTF-8 over it", {.text = repeated("é", 40'000), .string_only = true}, false},
        {"a character across the limit", {.text = std::string(limit - 1, 'x') + "é"}, false},
    };
    auto reader = open(patient(limit));
    ASSERT_NE(reader, nullptr);
    for (const Sent& sent : cases) {
        SCOPED_TRACE(sent.how);
        ClipboardOwner owner(display(), sent.setup);
        ASSERT_EQ(owner.failure(), "");
        testing::internal::CaptureStderr();
        const std::string pasted = text_of(*reader, reader->Request());
        const std::string told = testing::internal::GetCapturedStderr();
        if (sent.pasted) {
            EXPECT_TRUE(same_text(pasted, sent.setup.text));
            EXPECT_EQ(told, "");
            continue;
        }
        EXPECT_TRUE(same_text(pasted, start_of(sent.setup.text, limit)));
        EXPECT_EQ(told, "[clipboard] The clipboard's text is larger than 64 KiB; only its start was pasted.\n");
        // The chunks up to the limit, the one past it, and one more the
        // owner may send as the reader's window goes: never the rest.
        if (sent.setup.incr_chunk > 0) EXPECT_LE(owner.chunks_sent(), limit / chunk + 3);
    }
}

TEST_F(ClipboardReader, ReplacesWhatIsNotUtf8AndDropsNulBytes) {
    using namespace std::string_literals;
    struct Sent {
        const char* what;
        OwnerSetup setup;
        std::string pasted;
    };
    const std::vector<Sent> cases = {
        {"a byte UTF-8 has not", {.text = "a\xFF" "b"}, "a" + replaced + "b"},
        {"a lone continuation byte", {.text = "a\x80" "b"}, "a" + replaced + "b"},
        {"a sequence cut off", {.text = "x\xE2\x82" "y"}, "x" + replaced + "y"},
        {"a sequence cut off at the end", {.text = "end\xF0\x9F\x98"}, "end" + replaced},
        {"an overlong form", {.text = "\xC0\xAF"}, replaced + replaced},
        {"a surrogate", {.text = "\xED\xA0\x80"}, replaced + replaced + replaced},
        {"past U+10FFFF", {.text = "\xF4\x90\x80\x80"}, replaced + replaced + replaced + replaced},
        {"NUL bytes", {.text = "a\0b\0"s}, "ab"},
        {"NUL bytes in Latin-1", {.text = "a\0é"s, .string_only = true}, "aé"},
        {"characters split between chunks", {.text = "é€😀x", .incr_chunk = 2}, "é€😀x"},
        {"a sequence cut off by a chunk's end", {.text = "a\xE2\x82" "b", .incr_chunk = 3}, "a" + replaced + "b"},
    };
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    for (const Sent& sent : cases) {
        SCOPED_TRACE(sent.what);
        ClipboardOwner owner(display(), sent.setup);
        ASSERT_EQ(owner.failure(), "");
        EXPECT_EQ(text_of(*reader, reader->Request()), sent.pasted);
    }
}

// An owner may answer with an image, or anything else that is not text.
TEST_F(ClipboardReader, AnAnswerOfAnotherTypeThanTextPastesNothing) {
    const std::string image = "\x89PNG\r\n\x1a\n picture";
    struct Sent {
        const char* how;
        OwnerSetup setup;
    };
    const std::vector<Sent> cases = {
        {"image/png as one property", {.text = image, .sends_as = "image/png"}},
        {"image/png in INCR chunks", {.text = repeated(image, 1000), .incr_chunk = 4096, .sends_as = "image/png"}},
        {"a type of the owner's own", {.text = "picture", .sends_as = "APPLICATION_DATA"}},
    };
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    for (const Sent& sent : cases) {
        SCOPED_TRACE(sent.how);
        ClipboardOwner owner(display(), sent.setup);
        ASSERT_EQ(owner.failure(), "");
        EXPECT_EQ(text_of(*reader, reader->Request()), "");
    }
}

TEST_F(ClipboardReader, WithNoOwnerPastesNothingAtOnceAndTakesNoClipboard) {
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(text_of(*reader, reader->Request()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "an empty clipboard is nothing to tell";
    EXPECT_EQ(read_clipboard(display()), std::nullopt) << "the reader became the clipboard's owner";
}

TEST_F(ClipboardReader, ReadsUnderWayTogetherEachGetTheTextOwnedAtTheirRequest) {
    ClipboardOwner owner(display(), {.text = "one", .answer = Answer::held});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    std::vector<uint64_t> tickets;
    const std::vector<std::string> texts = {"one", "two", "three"};
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) ASSERT_TRUE(owner.set_text(texts[i]));
        tickets.push_back(reader->Request());
        ASSERT_TRUE(owner.wait_for_requests(i + 1)) << "the owner got no request " << i + 1 << " within 60 s";
    }
    for (uint64_t ticket : tickets) EXPECT_EQ(reader->Take(ticket), std::nullopt);
    // The newest first, so answers matched to reads by their order show.
    ASSERT_TRUE(owner.answer(Order::newest_first));
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(text_of(*reader, tickets[i]), texts[i]) << "read " << i + 1;
}

TEST_F(ClipboardReader, RequestsBeyondTheReadsAtOnceShareTheNewestRead) {
    ClipboardOwner owner(display(), {.text = "shared", .answer = Answer::held});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open(patient(16 << 20, 2));
    ASSERT_NE(reader, nullptr);
    std::vector<uint64_t> tickets;
    for (int i = 0; i < 5; ++i) tickets.push_back(reader->Request());
    ASSERT_TRUE(owner.wait_for_requests(2)) << "the owner did not get two requests within 60 s";
    ASSERT_TRUE(owner.answer());
    for (uint64_t ticket : tickets) EXPECT_EQ(text_of(*reader, ticket), "shared");
    EXPECT_EQ(owner.requests(), 2u) << "five requests, two reads at once";
}

// Beyond the reads at once a request shares a read under way only while
// the clipboard is as it was when that one asked: once another program has
// taken it, or its owner has owned it anew, or nobody owns it, the request
// reads the clipboard as it is, however many reads wait on the old owner.
// The control, a clipboard unchanged, is the test before.
TEST_F(ClipboardReader, ARequestBeyondTheReadsAtOnceReadsTheClipboardAsItIsAtThatRequest) {
    enum class Change { another_copies, the_owner_copies_anew, another_copies_and_the_owner_goes, nobody_owns_it };
    struct Case {
        const char* what;
        Change change;
        std::string pasted;
    };
    for (const Case& c : {Case{"another program copies", Change::another_copies, "NEW"},
                          Case{"the owner copies anew", Change::the_owner_copies_anew, "NEW"},
                          Case{"another copies, the owner goes", Change::another_copies_and_the_owner_goes, "NEW"},
                          Case{"the owner goes, nobody owns it", Change::nobody_owns_it, ""}}) {
        SCOPED_TRACE(c.what);
        ClipboardOwner owner(display(), {.text = "OLD", .answer = Answer::held});
        ASSERT_EQ(owner.failure(), "");
        auto reader = open(patient(16 << 20, 2));
        ASSERT_NE(reader, nullptr);
        const std::vector<uint64_t> waiting = {reader->Request(), reader->Request()};
        ASSERT_TRUE(owner.wait_for_requests(2)) << "the owner did not get two requests within 60 s";
        std::optional<ClipboardOwner> another;
        if (c.change == Change::another_copies || c.change == Change::another_copies_and_the_owner_goes) {
            another.emplace(display(), OwnerSetup{.text = "NEW"});
            ASSERT_EQ(another->failure(), "");
        }
        if (c.change == Change::the_owner_copies_anew) ASSERT_TRUE(owner.set_text("NEW"));
        if (c.change == Change::another_copies_and_the_owner_goes || c.change == Change::nobody_owns_it) {
            const xcb_window_t gone = owner.window();
            owner.leave();
            ASSERT_TRUE(qrv_display_test::wait_until_owner_is_not(display(), gone))
                << "the server still had the owner that left after 60 s";
        }
        const uint64_t after = reader->Request();
        if (c.change == Change::the_owner_copies_anew) {
            ASSERT_TRUE(owner.wait_for_requests(3)) << "the request after the change did not ask the owner";
        }
        if (c.change == Change::another_copies || c.change == Change::the_owner_copies_anew) {
            ASSERT_TRUE(owner.answer());
            for (uint64_t ticket : waiting) EXPECT_EQ(text_of(*reader, ticket), "OLD");
        } else {
            for (uint64_t ticket : waiting) reader->Forget(ticket);
        }
        EXPECT_EQ(text_of(*reader, after), c.pasted);
    }
}

TEST_F(ClipboardReader, ALateAnswerToAReadThatGaveUpGoesToNoLaterRead) {
    ClipboardOwner owner(display(), {.text = "old", .answer = Answer::held});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open({.answer_time = 100ms});
    ASSERT_NE(reader, nullptr);
    const uint64_t first = reader->Request();
    ASSERT_TRUE(owner.wait_for_requests(1)) << "the owner got no request within 60 s";
    EXPECT_EQ(text_of(*reader, first), "") << "the first read runs out of time";
    qrv::set_clipboard_answer_time(*reader, 60s);
    ASSERT_TRUE(owner.set_text("new"));
    const uint64_t second = reader->Request();
    ASSERT_TRUE(owner.wait_for_requests(2)) << "the owner got no second request within 60 s";
    // "old" goes to the first read, and "new" only once that answer was
    // taken or went nowhere: a read that took it would have ended by then.
    ASSERT_TRUE(owner.answer_oldest()) << "the late answer was neither taken nor its window gone within 60 s";
    ASSERT_TRUE(owner.answer());
    EXPECT_EQ(text_of(*reader, second), "new");
}

TEST_F(ClipboardReader, EachReadGetsTheTextOwnedAtItsRequestWhoeverOwnsIt) {
    ClipboardOwner owner(display(), {.text = "first"});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(text_of(*reader, reader->Request()), "first");
    ASSERT_TRUE(owner.set_text("second"));
    EXPECT_EQ(text_of(*reader, reader->Request()), "second");
    ClipboardOwner manager(display(), {.owns_at_start = false});
    ASSERT_EQ(manager.failure(), "");
    ASSERT_TRUE(manager.take_over()) << "the manager could not read the clipboard or own it";
    EXPECT_FALSE(owner.owns());
    EXPECT_EQ(text_of(*reader, reader->Request()), "second") << "from the manager";
    ASSERT_TRUE(manager.set_text("third"));
    EXPECT_EQ(text_of(*reader, reader->Request()), "third");
    EXPECT_GE(manager.requests(), 2u) << "the manager answered the last reads";
}

TEST_F(ClipboardReader, ATextIsHandedOutOnceAndKeptUntilTakenHoweverManyWait) {
    ClipboardOwner owner(display(), {.text = "text", .answer = Answer::held});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Take(0), "") << "no ticket is 0";
    EXPECT_EQ(reader->Take(1000), "") << "a ticket not given";
    std::vector<uint64_t> tickets;
    for (int i = 0; i < 200; ++i) tickets.push_back(reader->Request());
    ASSERT_TRUE(owner.wait_for_requests(8)) << "the owner did not get eight requests within 60 s";
    ASSERT_TRUE(owner.answer());
    for (uint64_t ticket : tickets) ASSERT_EQ(text_of(*reader, ticket), "text") << "ticket " << ticket;
    EXPECT_EQ(reader->Take(tickets.front()), "") << "taken already";
}

// A ticket nothing will take (its paste key dropped) lets its read go: the
// next request starts a read of its own rather than share it, and nothing is
// said of a read nobody waited for.
TEST_F(ClipboardReader, AForgottenTicketsReadEndsWithoutAWord) {
    ClipboardOwner owner(display(), {.text = "held", .answer = Answer::held});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open(patient(16 << 20, 1));
    ASSERT_NE(reader, nullptr);
    testing::internal::CaptureStderr();
    const uint64_t forgotten = reader->Request();
    ASSERT_TRUE(owner.wait_for_requests(1)) << "the owner got no request within 60 s";
    reader->Forget(forgotten);
    const uint64_t next = reader->Request();
    ASSERT_TRUE(owner.wait_for_requests(2)) << "a request shared a read nothing waited for";
    ASSERT_TRUE(owner.answer());
    EXPECT_EQ(text_of(*reader, next), "held");
    EXPECT_EQ(reader->Take(forgotten), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The answer time counts from the request, however the owner splits its
// answer: chunks that each come well within it do not make the read last.
TEST_F(ClipboardReader, AnOwnerSendingChunksSlowerThanTheWholeAnswerTimePastesNothing) {
    const std::string text = repeated("0123456789", 10);
    // 11 chunks, each half the answer time after the last was taken.
    ClipboardOwner owner(display(), {.text = text, .incr_chunk = 10, .incr_pace = 50ms});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open({.answer_time = 100ms});
    ASSERT_NE(reader, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(text_of(*reader, reader->Request()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), late_line("100 ms", owner.window()));
    EXPECT_LT(owner.chunks_sent(), 11u) << "the read waited for the whole transfer";
    // The control: given the time, the same owner's text is pasted whole.
    qrv::set_clipboard_answer_time(*reader, 60s);
    EXPECT_EQ(text_of(*reader, reader->Request()), text);
}

// Requests from several threads, each taking its texts only once all its
// requests are out: more tickets wait than any number a reader could keep by
// count, and each gets its text.
TEST_F(ClipboardReader, RequestsAndTakesFromThreadsAtOnceEachGetTheText) {
    ClipboardOwner owner(display(), {.text = "text"});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    std::vector<std::future<int>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::async(std::launch::async, [&] {
            std::vector<uint64_t> tickets;
            for (int i = 0; i < 50; ++i) tickets.push_back(reader->Request());
            int right = 0;
            for (uint64_t ticket : tickets) right += text_of(*reader, ticket) == "text" ? 1 : 0;
            return right;
        }));
    }
    for (auto& thread : threads) EXPECT_EQ(thread.get(), 50);
}

// The program owns the clipboard from a window of its own connection (SDL
// uses one of its own for it, not the game's): told what it owns, a read
// pastes that and asks nobody; not told, it asks the program as any other
// owner, and its line names the program. Once another program has copied, a
// read asks that one.
TEST_F(ClipboardReader, TheProgramsOwnCopyIsPastedWithoutAskingTheProgram) {
    ClipboardOwner program(display(), {.text = "from the program's window", .answer = Answer::never});
    ASSERT_EQ(program.failure(), "");
    auto reader = qrv::open_x11_clipboard_reader(display(), {.answer_time = 100ms}, program.window() + 1);
    ASSERT_NE(reader, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(text_of(*reader, reader->Request()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              late_line("100 ms", program.window(), ", this program's own"));
    ASSERT_TRUE(program.wait_for_requests(1)) << "the read did not ask the program";
    reader->Owned("copied");
    testing::internal::CaptureStderr();
    EXPECT_EQ(text_of(*reader, reader->Request()), "copied");
    EXPECT_EQ(text_of(*reader, reader->Request()), "copied");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(program.requests(), 1u) << "a read asked the program for its own copy";
    ClipboardOwner another(display(), {.text = "another's"});
    ASSERT_EQ(another.failure(), "");
    EXPECT_EQ(text_of(*reader, reader->Request()), "another's");
    // The control: a reader not told which connection is the program's asks it.
    auto other_reader = open({.answer_time = 100ms});
    ASSERT_NE(other_reader, nullptr);
    ASSERT_TRUE(program.set_text("from the program's window"));
    other_reader->Owned("copied");
    testing::internal::CaptureStderr();
    EXPECT_EQ(text_of(*other_reader, other_reader->Request()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), late_line("100 ms", program.window()));
}

// The program's window owns the clipboard; its requests go to the reader as
// the key order hands them over (the reader opened for that window's
// connection), and SDL's own answer is the control, given only while the
// reader does not know the program's copy.
class ProgramsCopyAsked : public ClipboardReader {
protected:
    void SetUp() override {
        ClipboardReader::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        takings_ = std::make_unique<qrv_display_test::ClipboardTakings>(display());
        program_ = std::make_unique<ClipboardOwner>(
            display(), OwnerSetup{.text = "SDL's answer",
                                  .owns_at_start = false,
                                  .hands_over = [](const xcb_selection_request_event_t& r) {
                                      return qrv::answer_selection_request(
                                          {r.requestor, r.selection, r.target, r.property, r.time});
                                  }});
        ASSERT_EQ(program_->failure(), "");
        reader_ = qrv::open_x11_clipboard_reader(display(), patient(), program_->window());
        ASSERT_NE(reader_, nullptr);
        requestor_ = std::make_unique<qrv_display_test::Requestor>(display());
        ASSERT_TRUE(requestor_->connected());
    }
    // The program copies: SDL takes the clipboard, then the reader is told.
    void copy(const std::string& text) {
        ASSERT_TRUE(program_->set_text("SDL's answer"));
        reader_->Owned(text);
    }
    std::string asked(const std::string& target, bool name_property = true) {
        const std::optional<qrv_display_test::Got> got = requestor_->ask(target, name_property);
        if (!got) return "no answer within 60 s";
        return described(*requestor_, *takings_, program_->window(), target, *got);
    }

    std::unique_ptr<qrv_display_test::ClipboardTakings> takings_;
    std::unique_ptr<ClipboardOwner> program_;
    std::unique_ptr<RmlSDL::ClipboardReader> reader_;
    std::unique_ptr<qrv_display_test::Requestor> requestor_;
};

TEST_F(ProgramsCopyAsked, EachTargetIsAnsweredAsIcccmAsks) {
    ASSERT_TRUE(program_->set_text("SDL's answer"));
    EXPECT_EQ(asked("UTF8_STRING"), "[SDL's answer]") << "not told the copy, the reader leaves requests to SDL";
    copy("copié");
    for (const char* text_name : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"}) {
        SCOPED_TRACE(text_name);
        const std::optional<qrv_display_test::Got> got = requestor_->ask(text_name);
        ASSERT_TRUE(got.has_value());
        EXPECT_FALSE(got->refused);
        EXPECT_EQ(requestor_->name_of(got->type), "UTF8_STRING");
        EXPECT_EQ(got->bytes, "copié");
    }
    EXPECT_EQ(asked("UTF8_STRING", false), "[copié]") << "the obsolete form, naming no property";
    EXPECT_EQ(asked("TIMESTAMP"), "the time the program took the clipboard");
    EXPECT_EQ(asked("TARGETS"), "targets with UTF8_STRING");
    const std::optional<qrv_display_test::Got> targets = requestor_->ask("TARGETS");
    ASSERT_TRUE(targets.has_value());
    EXPECT_EQ(naming(*requestor_, *targets, {"TARGETS", "MULTIPLE", "TIMESTAMP", "text/plain;charset=utf-8"}),
              "TARGETS 1 MULTIPLE 1 TIMESTAMP 1 text/plain;charset=utf-8 1");
    EXPECT_EQ(naming(*requestor_, *targets, {"STRING", "COMPOUND_TEXT"}), "STRING 1 COMPOUND_TEXT 1");
    EXPECT_EQ(asked("image/png"), "a refusal");

    // Each pair in its place; one that fails, a nested MULTIPLE among them,
    // gets None in the list.
    const std::vector<std::string> pairs = {"UTF8_STRING", "image/png", "TIMESTAMP", "MULTIPLE", "TARGETS", "TEXT"};
    const std::optional<std::vector<qrv_display_test::Got>> got = requestor_->ask_multiple(pairs);
    ASSERT_TRUE(got.has_value()) << "no answer to MULTIPLE within 60 s";
    ASSERT_EQ(got->size(), pairs.size());
    std::vector<std::string> said;
    for (size_t i = 0; i < pairs.size(); ++i) {
        said.push_back(pairs[i] + " " +
                       described(*requestor_, *takings_, program_->window(), pairs[i], (*got)[i]));
    }
    EXPECT_EQ(said, (std::vector<std::string>{"UTF8_STRING [copié]", "image/png a refusal",
                                              "TIMESTAMP the time the program took the clipboard",
                                              "MULTIPLE a refusal", "TARGETS targets with UTF8_STRING",
                                              "TEXT [copié]"}));

    // Copied anew while it owns the clipboard (SDL takes it only once), the
    // new text, the same time.
    reader_->Owned("again");
    EXPECT_EQ(asked("UTF8_STRING"), "[again]");
    EXPECT_EQ(asked("TIMESTAMP"), "the time the program took the clipboard");
}

// The text Xlib reads from a COMPOUND_TEXT answer, as a requestor does.
std::string read_by_xlib(const std::string& display, const std::string& compound_text) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return "<no Xlib display>";
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(compound_text.data()));
    property.encoding = XInternAtom(x, "COMPOUND_TEXT", False);
    property.format = 8;
    property.nitems = compound_text.size();
    char** list = nullptr;
    int count = 0;
    const int result = Xutf8TextPropertyToTextList(x, &property, &list, &count);
    std::string text = result < 0 ? "<Xlib could not read it: " + std::to_string(result) + ">"
                       : count != 1 ? "<" + std::to_string(count) + " texts>"
                                    : std::string(list[0]);
    if (list != nullptr) XFreeStringList(list);
    XCloseDisplay(x);
    return text;
}

// As STRING (Latin-1) and COMPOUND_TEXT, asked alone and as pairs of a
// MULTIPLE, byte for byte; Xlib reads the COMPOUND_TEXT back whole.
TEST_F(ProgramsCopyAsked, TheCopyIsAnsweredAsLatin1AndAsCompoundText) {
    struct Case {
        const char* what;
        std::string copy, string, compound_text;
    };
    for (const Case& c : {
             Case{"Latin-1", "copi\xC3\xA9", "copi\xE9", "copi\xE9"},
             Case{"characters Latin-1 lacks", "\xCE\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xC3\xA9", "? ? ? \xE9",
                  "\x1B-F\xD9 \x1B$(BF|\x1B(B \x1B%G\xF0\x9F\x98\x80\x1B%@ \x1B-A\xE9"},
         }) {
        SCOPED_TRACE(c.what);
        copy(c.copy);
        const std::optional<qrv_display_test::Got> string = requestor_->ask("STRING");
        ASSERT_TRUE(string.has_value()) << "no answer to STRING within 60 s";
        EXPECT_EQ(requestor_->name_of(string->type), "STRING");
        EXPECT_EQ(string->format, 8);
        EXPECT_EQ(string->bytes, c.string);
        const std::optional<qrv_display_test::Got> compound = requestor_->ask("COMPOUND_TEXT");
        ASSERT_TRUE(compound.has_value()) << "no answer to COMPOUND_TEXT within 60 s";
        EXPECT_EQ(requestor_->name_of(compound->type), "COMPOUND_TEXT");
        EXPECT_EQ(compound->format, 8);
        EXPECT_EQ(compound->bytes, c.compound_text);
        EXPECT_EQ(read_by_xlib(display(), compound->bytes), c.copy);

        const std::optional<std::vector<qrv_display_test::Got>> pairs =
            requestor_->ask_multiple({"COMPOUND_TEXT", "STRING", "UTF8_STRING"});
        ASSERT_TRUE(pairs.has_value()) << "no answer to MULTIPLE within 60 s";
        ASSERT_EQ(pairs->size(), 3u);
        EXPECT_EQ((*pairs)[0].bytes, c.compound_text);
        EXPECT_EQ(requestor_->name_of((*pairs)[0].type), "COMPOUND_TEXT");
        EXPECT_EQ((*pairs)[1].bytes, c.string);
        EXPECT_EQ(requestor_->name_of((*pairs)[1].type), "STRING");
        EXPECT_EQ((*pairs)[2].bytes, c.copy);
    }
}

// A request made at a time before the program took the clipboard asks for
// what was owned then (ICCCM): refused, a MULTIPLE whole; one at that time,
// later or at CurrentTime is answered. The program took it twice here; the
// later taking counts.
TEST_F(ProgramsCopyAsked, ARequestMadeBeforeTheProgramTookTheClipboardIsRefused) {
    copy("first");
    const std::optional<uint32_t> first = takings_->latest_by(program_->window());
    ASSERT_TRUE(first.has_value()) << "the server told no taking of the clipboard";
    // The server's clock past the first taking, so the second is later.
    ASSERT_NE(requestor_->server_time_after(*first), 0u) << "no property change was told within 60 s";
    copy("copied");
    const std::optional<uint32_t> taken = takings_->latest_by(program_->window());
    ASSERT_TRUE(taken.has_value());
    ASSERT_GT(int32_t(*taken - *first), 0);
    const xcb_timestamp_t later = requestor_->server_time_after(*taken);
    ASSERT_NE(later, 0u) << "no property change was told within 60 s";

    // What UTF8_STRING, STRING, TIMESTAMP, TARGETS and a MULTIPLE of the
    // first two get.
    using Said = std::vector<std::string>;
    const Said answered = {"[copied]", "[copied]", "the time the program took the clipboard",
                           "targets with UTF8_STRING", "MULTIPLE [copied] [copied]"};
    const Said refused = {"a refusal", "a refusal", "a refusal", "a refusal", "MULTIPLE a refusal a refusal"};
    struct Case {
        const char* when;
        xcb_timestamp_t time;
        const Said& said;
    };
    for (const Case& c : {Case{"a millisecond before the taking", *taken - 1, refused},
                          Case{"at the program's earlier taking", *first, refused},
                          Case{"at the taking", *taken, answered},
                          Case{"later", later, answered},
                          Case{"CurrentTime", XCB_CURRENT_TIME, answered}}) {
        SCOPED_TRACE(c.when);
        Said said;
        for (const char* target : {"UTF8_STRING", "STRING", "TIMESTAMP", "TARGETS"}) {
            const std::optional<qrv_display_test::Got> got = requestor_->ask(target, true, c.time);
            ASSERT_TRUE(got.has_value()) << "no answer to " << target << " within 60 s";
            said.push_back(described(*requestor_, *takings_, program_->window(), target, *got));
        }
        const std::optional<std::vector<qrv_display_test::Got>> pairs =
            requestor_->ask_multiple({"UTF8_STRING", "STRING"}, c.time);
        ASSERT_TRUE(pairs.has_value()) << "no answer to MULTIPLE within 60 s";
        said.push_back("MULTIPLE");
        for (const qrv_display_test::Got& pair : *pairs) {
            said.back() += " " + described(*requestor_, *takings_, program_->window(), "UTF8_STRING", pair);
        }
        EXPECT_EQ(said, c.said);
    }
}

// Requests an owner must survive: each is refused, and the next request is
// answered and the next paste pasted, so nothing stuck or broke.
TEST_F(ProgramsCopyAsked, MultipleRequestsMadeBadlyAreRefusedAndTheNextIsAnswered) {
    using qrv_display_test::BadMultiple;
    using qrv_display_test::Left;
    // A requestor's window gone before the answer: answering it costs an X
    // error, which under Xlib's default handler ends a program whose
    // connection gets it. The control: SDL answering (the reader not told
    // the copy yet) costs the program's connection that error.
    ASSERT_TRUE(program_->set_text("SDL's answer"));
    const std::optional<size_t> before_sdl = program_->errors();
    ASSERT_TRUE(before_sdl.has_value());
    EXPECT_EQ(described(requestor_->leave_after_asking()), described(Left::quiet));
    EXPECT_GT(program_->errors().value_or(0), *before_sdl)
        << "the control: SDL answering a window gone costs the program's connection an error";

    copy("copied");
    const std::optional<size_t> before = program_->errors();
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(described(requestor_->leave_after_asking()), described(Left::quiet));
    EXPECT_EQ(asked("UTF8_STRING"), "[copied]") << "the reader goes on answering after a window gone";

    const std::vector<std::pair<const char*, BadMultiple>> bad = {
        {"no list", BadMultiple::no_list},           {"no property", BadMultiple::no_property},
        {"a list of bytes", BadMultiple::list_of_bytes}, {"a list of text", BadMultiple::list_of_text},
        {"an odd list", BadMultiple::odd_list},       {"a list of 100,000 pairs", BadMultiple::huge_list},
    };
    for (const auto& [what, how] : bad) {
        SCOPED_TRACE(what);
        const std::optional<bool> refused = requestor_->ask_badly(how);
        ASSERT_TRUE(refused.has_value()) << "no answer within 60 s";
        EXPECT_TRUE(*refused);
        EXPECT_EQ(asked("UTF8_STRING"), "[copied]");
    }
    const std::optional<bool> nested = requestor_->ask_badly(BadMultiple::nested);
    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(*nested) << "a list whose one pair fails is answered, the pair with None";
    EXPECT_EQ(text_of(*reader_, reader_->Request()), "copied");
    EXPECT_EQ(program_->errors(), before) << "an answer of the reader's reached the program's connection";
}

TEST_F(ClipboardReader, TheDestructorReturnsWhileAnOwnerHoldsItsAnswer) {
    ClipboardOwner owner(display(), {.text = "held", .answer = Answer::held});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    reader->Request();
    ASSERT_TRUE(owner.wait_for_requests(1)) << "the owner got no request within 60 s";
    // On a thread of its own, so a destructor that waits for the owner
    // fails the test rather than hang it.
    auto destroyed = std::make_shared<std::promise<void>>();
    std::future<void> done = destroyed->get_future();
    std::thread([reader = std::move(reader), destroyed]() mutable {
        reader.reset();
        destroyed->set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready)
        << "the reader's destructor did not return within 60 s while the owner held its answer";
    EXPECT_TRUE(owner.answer()) << "an answer to a reader gone";
    EXPECT_TRUE(owner.owns());
}

TEST_F(ClipboardReader, ALostConnectionEndsEveryReadWithNothing) {
    ClipboardOwner owner(display(), {.text = "held", .answer = Answer::held});
    ASSERT_EQ(owner.failure(), "");
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    const uint64_t under_way = reader->Request();
    ASSERT_TRUE(owner.wait_for_requests(1)) << "the owner got no request within 60 s";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(owner.kill_last_requestor());
    EXPECT_EQ(text_of(*reader, under_way), "");
    EXPECT_EQ(reader->Take(reader->Request()), "") << "a read after the loss ends as it starts";
    EXPECT_EQ(reader->Take(reader->Request()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[clipboard] The connection to the X display was lost; nothing more can be pasted.\n");
}

// When the whole display goes the window says so; the reader tells only a
// paste the loss costs, once.
TEST_F(ClipboardReader, TheServerEndingWithNoPasteUnderWaySaysNothingUntilAPasteAndThenOnce) {
    auto reader = open();
    ASSERT_NE(reader, nullptr);
    testing::internal::CaptureStderr();
    desktop_.reset();
    ASSERT_TRUE(qrv::wait_for_clipboard_loss(*reader, 120s)) << "the reader did not find its server gone in 120 s";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a loss that cost no paste";
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader->Take(reader->Request()), "");
    EXPECT_EQ(reader->Take(reader->Request()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[clipboard] The connection to the X display was lost; nothing more can be pasted.\n");
}

TEST(ClipboardReaderOpening, AnUnreachableDisplayGivesNoReaderAndOneLine) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(qrv::open_x11_clipboard_reader("no display here"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[clipboard] The X display \"no display here\" cannot be reached; nothing can be pasted from its "
              "clipboard.\n");
}

} // namespace
