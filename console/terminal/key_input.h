// The keys typed, from the terminal's bytes to the queue of PC key codes the program takes one
// at a time. Pure: the caller reads the terminal and the clock, and says when.
//
// Two bounded stores lie between the terminal and the program: the bytes read but not yet
// decoded (the backlog), and the codes decoded but not yet taken (the queue). The backlog lets
// the terminal be read well ahead of the keys the program works through, so that the kernel
// sees, and turns into signals, the Ctrl+C or Ctrl+\ typed after a paste; the queue is decoded
// from it as the program takes keys.
//
// The bytes of one key arrive together, but not always: a lone Escape is told from the start of
// a sequence by waiting for the rest a short while after it came. Once a sequence has gone past
// its first byte it is no lone Escape, and its rest is waited for longer: each byte that comes
// renews the wait, so that a long sequence arriving in pieces (over a slow link, or a reply the
// terminal sends late) is whole however long it takes in all. The wait runs only while nothing
// read is still to be decoded: the rest of a sequence that waits in the backlog is not late.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal/keys.h"

namespace console {

class KeyInput {
  public:
    using Nanoseconds = long long; // on the monotonic clock

    // How long after an Escape the rest of its sequence may still arrive: on this machine,
    // and over a network (SSH), where the bytes of one key may arrive further apart.
    static constexpr Nanoseconds escape_wait_local = 25'000'000;
    static constexpr Nanoseconds escape_wait_remote = 100'000'000;
    // How long the next byte of a sequence past its first may take, wherever the terminal is:
    // what a sequence cut short costs the keys after it, against a link's pauses.
    static constexpr Nanoseconds sequence_wait = 250'000'000;

    // How many codes the queue holds at most: more type-ahead than anyone types.
    static constexpr std::size_t default_capacity = 1 << 14;
    // How many bytes the backlog holds at most: a paste of this size is read whole, with
    // whatever was typed after it; beyond it the terminal is not read until keys are taken,
    // so that a paste of any size costs no more memory than this.
    static constexpr std::size_t default_backlog = std::size_t{16} << 20;

    KeyInput(keys::Options options, Nanoseconds escape_wait,
             std::size_t capacity = default_capacity, std::size_t backlog = default_backlog)
        : options_(options), escape_wait_(escape_wait), capacity_(capacity), backlog_(backlog)
    {
    }

    // Bytes read from the terminal at `now`; at most room() of them.
    void feed(std::string_view bytes, Nanoseconds now);
    // Cuts a sequence whose rest has not come by its deadline: what it holds is taken as typed.
    // The caller calls it only when the terminal has nothing more to read.
    void expire(Nanoseconds now);
    // When expire() has something to do; none while no sequence is unfinished, or while bytes
    // read wait to be decoded.
    std::optional<Nanoseconds> deadline() const;

    // How many bytes may be read now without the backlog outgrowing its bound. At 0 the
    // terminal is not read: its own buffer, and then the writer, wait until the program has
    // taken some keys, so that nothing typed is lost.
    std::size_t room() const { return backlog_ - unread_.size(); }

    bool empty() const { return codes_.empty(); }
    std::size_t size() const { return codes_.size(); }
    // The oldest code; only when not empty(). The queue is filled again from the backlog.
    std::uint8_t take();

  private:
    // Decodes from the backlog as much as the queue has room for.
    void decode_unread();
    // Decodes what pending_ holds.
    void decode(bool more_may_follow);
    // A sequence is unfinished: its first bytes are held, or a long one is being dropped as
    // it arrives (a reply, a string), whose rest has the same deadline.
    bool in_sequence() const { return !pending_.empty() || skipping_ != keys::Skipping::nothing; }
    // How long the unfinished sequence's next byte may take: a lone Escape's wait, or longer.
    Nanoseconds wait() const;

    keys::Options options_;
    Nanoseconds escape_wait_;
    std::size_t capacity_;
    std::size_t backlog_;

    // Bytes read and not yet decoded, oldest first.
    class Unread {
      public:
        void append(std::string_view bytes);
        // Up to `most` of the oldest bytes, in one piece; they stay until drop().
        std::string_view front(std::size_t most) const;
        void drop(std::size_t n);
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }

      private:
        // Blocks of a fixed size, so that the memory follows what is held, and no byte is
        // moved until it is decoded.
        static constexpr std::size_t block_size = 64 * 1024;
        std::deque<std::string> blocks_;
        std::size_t first_ = 0; // where the oldest byte is in the first block
        std::size_t size_ = 0;
    };
    Unread unread_;

    std::string pending_; // bytes of a key sequence not yet complete
    keys::Skipping skipping_ = keys::Skipping::nothing;
    Nanoseconds last_seen_ = 0; // the latest time the caller gave
    // When the latest byte of the unfinished sequence came: its deadline runs from there.
    Nanoseconds latest_byte_ = 0;
    std::deque<std::uint8_t> codes_;
};

} // namespace console
