// What a clipboard reader keeps of its tickets: the time a read has counts
// from its request and is said once when it runs out, whoever finds it over;
// a read's tickets may go over to another read; a text is kept until its
// ticket is taken or forgotten, however many wait; texts alike are held once.
#include <gtest/gtest.h>

#include <zrml/RmlSDL.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = RmlSDL::ClipboardTickets::Clock;

const std::string late_line = "[clipboard] The clipboard's owner did not answer within 1 s; nothing was pasted.\n";

// A ticket whose read went over to `read` (a read of the same clipboard).
uint64_t Sharing(RmlSDL::ClipboardTickets& tickets, uint64_t read, Clock::time_point now) {
  const uint64_t ticket = tickets.StartRead(now, 1h);
  EXPECT_TRUE(tickets.Merge(ticket, read));
  return ticket;
}

TEST(ClipboardTickets, AReadsTimeCountsFromItsRequestAndRunningOutIsSaidOnceWhoeverFindsIt) {
  const Clock::time_point t0 = Clock::now();
  struct Finder {
    const char* who;
    bool take_first;  // the taker finds it over, else the reader's own round
  };
  for (const Finder finder : {Finder{"the taker", true}, Finder{"the reader's round", false}}) {
    SCOPED_TRACE(finder.who);
    RmlSDL::ClipboardTickets tickets;
    const uint64_t read = tickets.StartRead(t0, 1s);
    const uint64_t shared = Sharing(tickets, read, t0);
    EXPECT_EQ(tickets.Deadline(read), t0 + 1s);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tickets.Take(read, t0 + 999ms), std::nullopt);
    EXPECT_FALSE(tickets.EndLateReads(t0 + 999ms));
    EXPECT_TRUE(tickets.UnderWay(read));
    if (finder.take_first) {
      EXPECT_EQ(tickets.Take(read, t0 + 1s), "");
    } else {
      EXPECT_TRUE(tickets.EndLateReads(t0 + 1s));
      EXPECT_EQ(tickets.Take(read, t0 + 1s), "");
    }
    EXPECT_FALSE(tickets.UnderWay(read));
    EXPECT_FALSE(tickets.EndLateReads(t0 + 5s));
    EXPECT_FALSE(tickets.EndRead(read, "an answer after the read gave up")) << "it goes nowhere";
    EXPECT_EQ(tickets.Take(shared, t0 + 5s), "") << "the ticket that shared it";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), late_line);
  }
}

TEST(ClipboardTickets, AnAnswerWithinTheTimeIsHandedOutOnceToEveryTicketOfItsRead) {
  const Clock::time_point t0 = Clock::now();
  RmlSDL::ClipboardTickets tickets;
  const uint64_t read = tickets.StartRead(t0, 1s);
  const uint64_t shared = Sharing(tickets, read, t0);
  const uint64_t other = tickets.StartRead(t0, 1s);
  EXPECT_EQ(tickets.Reads(), (std::vector<uint64_t>{read, other}));
  EXPECT_FALSE(tickets.Ended(shared));
  EXPECT_TRUE(tickets.EndRead(read, "text"));
  EXPECT_TRUE(tickets.Ended(shared));
  EXPECT_EQ(tickets.Reads(), std::vector<uint64_t>{other});
  // Long after the read's time: an answer that came in time is kept.
  EXPECT_EQ(tickets.Take(shared, t0 + 1h), "text");
  EXPECT_EQ(tickets.Take(read, t0 + 1h), "text");
  EXPECT_EQ(tickets.Take(read, t0 + 1h), "") << "taken already";
  EXPECT_EQ(tickets.Take(0, t0), "") << "no ticket is 0";
  EXPECT_EQ(tickets.Take(1000, t0), "") << "a ticket not given";
  EXPECT_TRUE(tickets.Ended(1000));
  EXPECT_EQ(tickets.Take(tickets.Answered("at once"), t0), "at once");
}

TEST(ClipboardTickets, EveryTextIsKeptUntilItsTicketIsTakenHoweverManyWait) {
  const Clock::time_point t0 = Clock::now();
  RmlSDL::ClipboardTickets tickets;
  std::vector<uint64_t> waiting;
  uint64_t read = 0;
  for (int i = 0; i < 1000; ++i) {
    if (i % 3 == 0) read = tickets.StartRead(t0, 1s);
    waiting.push_back(i % 3 == 0 ? read : Sharing(tickets, read, t0));
  }
  for (uint64_t under_way : tickets.Reads()) tickets.EndRead(under_way, "text " + std::to_string(under_way % 2));
  EXPECT_EQ(tickets.Kept(), 1000u);
  for (uint64_t ticket : waiting) ASSERT_EQ(tickets.Take(ticket, t0 + 1h).value_or("<none>").substr(0, 5), "text ");
  EXPECT_EQ(tickets.Kept(), 0u);
  EXPECT_EQ(tickets.TextsHeld(), 0u);
}

// A read whose tickets went over to another is no longer under way: they
// wait for that one, with its time, and its line names the owner its reader
// named. Only two reads under way merge.
TEST(ClipboardTickets, TicketsThatWentOverToAnotherReadWaitForItAndItsTime) {
  const Clock::time_point t0 = Clock::now();
  RmlSDL::ClipboardTickets tickets;
  const uint64_t first = tickets.StartRead(t0, 1s);
  const uint64_t later = tickets.StartRead(t0 + 500ms, 1s);
  const uint64_t shared = Sharing(tickets, later, t0 + 600ms);
  tickets.NameOwner(first, "X window 0x1e00001");
  EXPECT_TRUE(tickets.Merge(later, first));
  EXPECT_EQ(tickets.Reads(), std::vector<uint64_t>{first});
  EXPECT_FALSE(tickets.UnderWay(later));
  EXPECT_FALSE(tickets.Merge(later, first)) << "merged already";
  EXPECT_FALSE(tickets.Merge(first, first));
  EXPECT_FALSE(tickets.Merge(first, 1000)) << "a read never started";
  testing::internal::CaptureStderr();
  EXPECT_EQ(tickets.Take(shared, t0 + 999ms), std::nullopt);
  EXPECT_EQ(tickets.Take(shared, t0 + 1s), "") << "the first read's time is over";
  EXPECT_EQ(tickets.Take(later, t0 + 1s), "");
  EXPECT_EQ(tickets.Take(first, t0 + 1s), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[clipboard] The clipboard's owner did not answer within 1 s (X window 0x1e00001); nothing was "
            "pasted.\n");

  // Merged while it goes on, a read's text goes to every ticket that waited for either.
  const uint64_t a = tickets.StartRead(t0, 1s), b = tickets.StartRead(t0, 1s);
  EXPECT_TRUE(tickets.Merge(b, a));
  EXPECT_FALSE(tickets.EndRead(b, "to the read that went over")) << "it goes nowhere";
  EXPECT_TRUE(tickets.EndRead(a, "text"));
  EXPECT_EQ(tickets.Take(b, t0), "text");
  EXPECT_EQ(tickets.Take(a, t0), "text");
  EXPECT_EQ(tickets.Kept(), 0u);
}

// Reads of a clipboard that did not change bring the same text: it is held
// once for all of them, until the last is taken.
TEST(ClipboardTickets, TextsAlikeAreHeldOnce) {
  const Clock::time_point t0 = Clock::now();
  RmlSDL::ClipboardTickets tickets;
  const std::string large(1 << 20, 'x');
  std::vector<uint64_t> waiting;
  for (int i = 0; i < 100; ++i) {
    waiting.push_back(tickets.StartRead(t0, 1s));
    tickets.EndRead(waiting.back(), large);
  }
  const uint64_t other = tickets.StartRead(t0, 1s);
  tickets.EndRead(other, "another text");
  EXPECT_EQ(tickets.TextsHeld(), 2u);
  for (uint64_t ticket : waiting) ASSERT_EQ(tickets.Take(ticket, t0), large);
  EXPECT_EQ(tickets.TextsHeld(), 1u);
  EXPECT_EQ(tickets.Take(other, t0), "another text");
  EXPECT_EQ(tickets.TextsHeld(), 0u);
}

// A ticket nothing will take goes with what was kept for it; a read no
// ticket waits for any more stops being under way, and its time running out
// costs no paste, so nothing is said.
TEST(ClipboardTickets, AForgottenTicketGoesAndSoDoesAReadNothingWaitsFor) {
  const Clock::time_point t0 = Clock::now();
  RmlSDL::ClipboardTickets tickets;
  const uint64_t read = tickets.StartRead(t0, 1s);
  const uint64_t shared = Sharing(tickets, read, t0);
  const uint64_t ended = tickets.StartRead(t0, 1s);
  tickets.EndRead(ended, "text");
  testing::internal::CaptureStderr();
  tickets.Forget(ended);
  EXPECT_EQ(tickets.TextsHeld(), 0u);
  EXPECT_EQ(tickets.Take(ended, t0), "");
  tickets.Forget(read);
  EXPECT_TRUE(tickets.UnderWay(read)) << "the ticket that shares it still waits";
  tickets.Forget(shared);
  EXPECT_FALSE(tickets.UnderWay(read));
  EXPECT_FALSE(tickets.EndLateReads(t0 + 5s));
  EXPECT_FALSE(tickets.EndRead(read, "text"));
  tickets.Forget(shared);  // twice, and a ticket never given: nothing happens
  tickets.Forget(1000);
  EXPECT_EQ(tickets.Kept(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
