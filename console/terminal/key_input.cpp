#include "console/terminal/key_input.h"

#include <algorithm>

namespace console {

void KeyInput::feed(std::string_view bytes, Nanoseconds now)
{
    last_seen_ = now;
    unread_.append(bytes);
    decode_unread();
}

void KeyInput::expire(Nanoseconds now)
{
    last_seen_ = std::max(last_seen_, now);
    if (!unread_.empty() || !in_sequence() || now < latest_byte_ + wait()) return;
    decode(false);
}

std::optional<KeyInput::Nanoseconds> KeyInput::deadline() const
{
    if (!unread_.empty() || !in_sequence()) return std::nullopt;
    return latest_byte_ + wait();
}

KeyInput::Nanoseconds KeyInput::wait() const
{
    const bool lone_escape = pending_ == "\x1b" && skipping_ == keys::Skipping::nothing;
    return lone_escape ? escape_wait_ : std::max(escape_wait_, sequence_wait);
}

std::uint8_t KeyInput::take()
{
    const std::uint8_t code = codes_.front();
    codes_.pop_front();
    // Refilled in pieces of half the queue or more, so that each decode call is worth making.
    if (codes_.size() <= capacity_ / 2) decode_unread();
    return code;
}

void KeyInput::decode_unread()
{
    while (!unread_.empty()) {
        // A byte makes at most two codes, and so may each byte of a sequence held.
        const std::size_t held = codes_.size() + 2 * pending_.size();
        const std::size_t most = held >= capacity_ ? 0 : (capacity_ - held) / 2;
        if (most == 0) return;
        const std::string_view piece = unread_.front(most);
        pending_.append(piece);
        unread_.drop(piece.size());
        decode(true);
        // A sequence still unfinished has its latest byte in this piece, which came no later
        // than the latest read.
        if (in_sequence()) latest_byte_ = last_seen_;
    }
}

void KeyInput::decode(bool more_may_follow)
{
    const keys::Decoded decoded = keys::decode(pending_, more_may_follow, options_, skipping_);
    codes_.insert(codes_.end(), decoded.codes.begin(), decoded.codes.end());
    pending_.erase(0, decoded.consumed);
    skipping_ = decoded.skipping;
    if (!more_may_follow) pending_.clear();
}

void KeyInput::Unread::append(std::string_view bytes)
{
    size_ += bytes.size();
    while (!bytes.empty()) {
        if (blocks_.empty() || blocks_.back().size() == block_size) {
            blocks_.emplace_back();
            blocks_.back().reserve(block_size);
        }
        std::string& last = blocks_.back();
        const std::size_t n = std::min(bytes.size(), block_size - last.size());
        last.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
}

std::string_view KeyInput::Unread::front(std::size_t most) const
{
    if (blocks_.empty()) return {};
    return std::string_view(blocks_.front()).substr(first_, most);
}

void KeyInput::Unread::drop(std::size_t n)
{
    size_ -= n;
    first_ += n;
    if (first_ < blocks_.front().size()) return;
    first_ = 0;
    // The last block is kept for the next read: a key typed costs no allocation.
    if (blocks_.size() == 1)
        blocks_.front().clear();
    else
        blocks_.pop_front();
}

} // namespace console
