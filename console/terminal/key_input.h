// The keys typed, from the terminal's bytes to the queue of PC key codes the program takes one
// at a time. Pure: the caller reads the terminal and the clock, and says when.
//
// The bytes of one key arrive together, but not always: a lone Escape is told from the start of
// a sequence by waiting for the rest a short while after it came.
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

    // How many codes the queue holds at most: more type-ahead than anyone types, and a bound
    // on what a paste costs.
    static constexpr std::size_t default_capacity = 1 << 14;

    KeyInput(keys::Options options, Nanoseconds escape_wait,
             std::size_t capacity = default_capacity)
        : options_(options), escape_wait_(escape_wait), capacity_(capacity)
    {
    }

    // Bytes read from the terminal at `now`.
    void feed(std::string_view bytes, Nanoseconds now);
    // Cuts a sequence whose rest has not come by its deadline: what it holds is taken as typed.
    void expire(Nanoseconds now);
    // When expire() has something to do; none while no sequence is unfinished.
    std::optional<Nanoseconds> deadline() const;

    // How many bytes may be fed now without the queue outgrowing its capacity (a byte makes at
    // most two codes). At 0 the terminal is not read: its own buffer, and then the writer, wait
    // until the program has taken some keys, so that nothing typed is lost.
    std::size_t room() const;

    bool empty() const { return codes_.empty(); }
    std::size_t size() const { return codes_.size(); }
    // The oldest code; only when not empty().
    std::uint8_t take();

  private:
    // Returns the number of bytes used.
    std::size_t decode(bool more_may_follow);

    keys::Options options_;
    Nanoseconds escape_wait_;
    std::size_t capacity_;
    // A sequence is unfinished: its first bytes are held, or a long one is being dropped as
    // it arrives (a reply, a string), whose rest has the same deadline.
    bool in_sequence() const { return !pending_.empty() || skipping_ != keys::Skipping::nothing; }

    std::string pending_; // bytes of a key sequence not yet complete
    keys::Skipping skipping_ = keys::Skipping::nothing;
    // When the unfinished sequence began: its deadline runs from there.
    Nanoseconds pending_since_ = 0;
    std::deque<std::uint8_t> codes_;
};

} // namespace console
