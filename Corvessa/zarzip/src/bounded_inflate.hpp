// Raw deflate streams inflated in exact amounts: the caller asks for the bytes
// it expects and never gets more, whatever the stream would give, so a small
// stream that would expand to gigabytes costs no more than was asked for.
// Shared by zip entries and PNG image data.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

namespace zarzip::detail {

// The most `packed` bytes of deflate data can inflate to: 1,032 bytes a byte
// (a 258-byte match in two one-bit codes), and as many again for a last
// partial byte; saturated.
constexpr std::uint64_t max_inflated_size(std::uint64_t packed) {
    constexpr std::uint64_t ratio = 1032;
    constexpr std::uint64_t slack = 1032;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return packed > (most - slack) / ratio ? most : packed * ratio + slack;
}

// Input comes from a Source: `std::span<const std::uint8_t> next()` gives the
// next piece of compressed bytes, an empty span at the end.
class BoundedInflate {
public:
    enum class Status {
        Done,        // as many bytes as asked for (fill), or the stream ends there (finish)
        StreamEnded, // the stream ended before the bytes asked for
        InputEnded,  // the input ran out before the stream ended
        Overrun,     // the stream goes on past the bytes expected (finish)
        Damaged,     // not valid deflate data; message() says why
    };

    BoundedInflate() { started_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~BoundedInflate() {
        if (started_) inflateEnd(&stream_);
    }
    BoundedInflate(const BoundedInflate&) = delete;
    BoundedInflate& operator=(const BoundedInflate&) = delete;

    bool started() const { return started_; }
    std::uint64_t produced() const { return produced_; }
    const char* message() const { return stream_.msg != nullptr ? stream_.msg : "not valid deflate data"; }

    // Inflates exactly `size` bytes into `dst`, or fewer when the stream or
    // the input ends first or the data is damaged (produced() counts them).
    template <class Source>
    Status fill(std::uint8_t* dst, std::uint64_t size, Source& source) {
        while (size > 0) {
            if (ended_) return Status::StreamEnded;
            // inflate may still have output once every input byte is read
            // (the rest of a match, codes held in its bit buffer), so it is
            // called with or without input; a zip entry's stream has no
            // trailer behind it to keep input in hand.
            feed(source);
            const auto piece = static_cast<uInt>(std::min<std::uint64_t>(size, kPiece));
            stream_.next_out = dst;
            stream_.avail_out = piece;
            const uInt in_before = stream_.avail_in;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const std::uint64_t got = piece - stream_.avail_out;
            dst += got;
            size -= got;
            produced_ += got;
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                return Status::Damaged;
            } else if (got == 0 && stream_.avail_in == in_before) {
                return stalled();
            }
        }
        return Status::Done;
    }

    // After the bytes expected: Done when the stream ends without another
    // byte, Overrun when it would give one (which is never kept).
    template <class Source>
    Status finish(Source& source) {
        while (!ended_) {
            feed(source);
            std::uint8_t spare = 0;
            stream_.next_out = &spare;
            stream_.avail_out = 1;
            const uInt in_before = stream_.avail_in;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (stream_.avail_out == 0) return Status::Overrun;
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                return Status::Damaged;
            } else if (stream_.avail_in == in_before) {
                return stalled();
            }
        }
        return Status::Done;
    }

private:
    // zlib's counters are 32 bits wide: input and output go in pieces.
    static constexpr std::uint64_t kPiece = std::uint64_t{1} << 30;

    // Makes input available while the source has more; the source is not
    // asked again once it has given its empty end.
    template <class Source>
    void feed(Source& source) {
        while (stream_.avail_in == 0 && !input_ended_) {
            if (pending_.empty()) {
                pending_ = source.next();
                if (pending_.empty()) {
                    input_ended_ = true;
                    return;
                }
            }
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(pending_.size(), kPiece));
            stream_.next_in = const_cast<Bytef*>(pending_.data());
            stream_.avail_in = static_cast<uInt>(piece);
            pending_ = pending_.subspan(piece);
        }
    }

    // inflate made no progress with room for output: it needs input there
    // is not, or (with input in hand, which zlib never leaves unread
    // otherwise) the data is not deflate.
    Status stalled() const { return stream_.avail_in == 0 ? Status::InputEnded : Status::Damaged; }

    z_stream stream_{};
    bool started_ = false;
    bool ended_ = false;
    bool input_ended_ = false;
    std::uint64_t produced_ = 0;
    std::span<const std::uint8_t> pending_;
};

// A Source of one span.
struct SpanSource {
    std::span<const std::uint8_t> bytes;
    std::span<const std::uint8_t> next() { return std::exchange(bytes, {}); }
};

} // namespace zarzip::detail
