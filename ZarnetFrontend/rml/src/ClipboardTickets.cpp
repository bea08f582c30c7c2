/*
 * Keeps track of pastes whose clipboard text may still be on its way. A ticket stands for one
 * paste and points either at a read under way or at a shared text. StartRead opens a read with its
 * first ticket, Merge lets more tickets wait on one read, and EndRead or a passed deadline gives
 * them all the same text for Take to collect. A ticket's text is null exactly while its read is in
 * reads_, so the read goes once its tickets are filled, moved or forgotten.
 */
#include <zrml/RmlSDL.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace RmlSDL {

namespace {

std::string DescribeTime(std::chrono::milliseconds time) {
  const long long ms = time.count();
  // 2000 ms prints as "2 s", 1500 as "1500 ms", and 0 stays "0 ms".
  return ms != 0 && ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

uint64_t ClipboardTickets::StartRead(Clock::time_point now, std::chrono::milliseconds answer_time) {
  // A read takes the number of its first ticket, so the returned value serves both as the ticket
  // for Take and as the read for Merge, NameOwner or EndRead.
  const uint64_t ticket = ++last_;
  tickets_[ticket] = {ticket, nullptr};
  reads_[ticket] = {now + answer_time, answer_time, {ticket}};
  return ticket;
}

bool ClipboardTickets::Merge(uint64_t read, uint64_t into) {
  const auto from = reads_.find(read), to = reads_.find(into);
  if (from == reads_.end() || to == reads_.end() || from == to) return false;
  for (uint64_t ticket : from->second.tickets) {
    // Each ticket is pointed at the surviving read before the old one is erased, since Take and
    // Forget look the read up without checking that it exists.
    tickets_.at(ticket).read = into;
    to->second.tickets.push_back(ticket);
  }
  reads_.erase(from);
  return true;
}

void ClipboardTickets::NameOwner(uint64_t read, std::string owner) {
  if (const auto found = reads_.find(read); found != reads_.end()) found->second.owner = std::move(owner);
}

uint64_t ClipboardTickets::Answered(std::string text) {
  const uint64_t ticket = ++last_;
  tickets_[ticket] = {0, Hold(std::move(text))};
  return ticket;
}

std::vector<uint64_t> ClipboardTickets::Reads() const {
  std::vector<uint64_t> reads;
  reads.reserve(reads_.size());
  for (const auto& [read, details] : reads_) reads.push_back(read);
  return reads;
}

bool ClipboardTickets::UnderWay(uint64_t read) const { return reads_.count(read) != 0; }

ClipboardTickets::Clock::time_point ClipboardTickets::Deadline(uint64_t read) const {
  return reads_.at(read).deadline;
}

bool ClipboardTickets::EndRead(uint64_t read, std::string text) {
  const auto found = reads_.find(read);
  if (found == reads_.end()) return false;
  const std::shared_ptr<std::string> shared = Hold(std::move(text));
  // An empty text is still a non-null pointer, so a read that brought nothing ends its tickets
  // too.
  for (uint64_t ticket : found->second.tickets) tickets_.at(ticket).text = shared;
  reads_.erase(found);
  return true;
}

void ClipboardTickets::EndLate(std::map<uint64_t, Read>::iterator read) {
  const std::string& owner = read->second.owner;
  const std::string named = owner.empty() ? std::string() : " (" + owner + ")";
  std::fprintf(stderr, "[clipboard] The clipboard's owner did not answer within %s%s; nothing was pasted.\n",
               DescribeTime(read->second.answer_time).c_str(), named.c_str());
  EndRead(read->first, std::string());
}

bool ClipboardTickets::EndLateReads(Clock::time_point now) {
  bool ended = false;
  for (auto read = reads_.begin(); read != reads_.end();) {
    // EndLate erases the current entry, so the next one is fetched first.
    const auto next = std::next(read);
    if (read->second.deadline <= now) {
      EndLate(read);
      ended = true;
    }
    read = next;
  }
  return ended;
}

std::optional<std::string> ClipboardTickets::Take(uint64_t ticket, Clock::time_point now) {
  const auto found = tickets_.find(ticket);
  // An unknown or already taken ticket gives an empty text; nullopt is kept for one still waiting.
  if (found == tickets_.end()) return std::string();
  if (found->second.text == nullptr) {
    const auto read = reads_.find(found->second.read);
    if (read->second.deadline > now) return std::nullopt;
    EndLate(read);
  }
  std::shared_ptr<std::string> text = std::move(found->second.text);
  // With the ticket's reference moved out, a count of 1 means nobody else waits for the text and
  // it can be moved instead of copied. The weak entries of texts_ do not count.
  tickets_.erase(found);
  // Tickets that share a text share it until the last is taken.
  if (text.use_count() == 1) return std::move(*text);
  return *text;
}

void ClipboardTickets::Forget(uint64_t ticket) {
  const auto found = tickets_.find(ticket);
  if (found == tickets_.end()) return;
  if (found->second.text == nullptr) {
    const auto read = reads_.find(found->second.read);
    std::erase(read->second.tickets, ticket);
    // A read nobody waits for is dropped, and a later EndRead for it returns false.
    if (read->second.tickets.empty()) reads_.erase(read);
  }
  tickets_.erase(found);
}

bool ClipboardTickets::Ended(uint64_t ticket) const {
  const auto found = tickets_.find(ticket);
  return found == tickets_.end() || found->second.text != nullptr;
}

size_t ClipboardTickets::TextsHeld() const {
  return size_t(std::count_if(texts_.begin(), texts_.end(), [](const auto& text) { return !text.expired(); }));
}

// A text like one held already is that one: pastes of a clipboard that did
// not change cost its text once, however many wait.
std::shared_ptr<std::string> ClipboardTickets::Hold(std::string text) {
  std::erase_if(texts_, [](const std::weak_ptr<std::string>& held) { return held.expired(); });
  for (const std::weak_ptr<std::string>& held : texts_) {
    std::shared_ptr<std::string> same = held.lock();
    if (same != nullptr && *same == text) return same;
  }
  auto shared = std::make_shared<std::string>(std::move(text));
  // Held weakly, so the text is freed with its last ticket.
  texts_.push_back(shared);
  return shared;
}

}  // namespace RmlSDL
