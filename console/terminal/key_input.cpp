#include "console/terminal/key_input.h"

namespace console {

void KeyInput::feed(std::string_view bytes, Nanoseconds now)
{
    if (bytes.empty()) return;
    if (!in_sequence()) pending_since_ = now;
    pending_.append(bytes);
    decode(true, now);
}

void KeyInput::expire(Nanoseconds now)
{
    if (in_sequence() && now >= pending_since_ + escape_wait_) decode(false, now);
}

std::optional<KeyInput::Nanoseconds> KeyInput::deadline() const
{
    if (!in_sequence()) return std::nullopt;
    return pending_since_ + escape_wait_;
}

std::uint8_t KeyInput::take()
{
    const std::uint8_t code = codes_.front();
    codes_.pop_front();
    return code;
}

void KeyInput::decode(bool more_may_follow, Nanoseconds now)
{
    const keys::Decoded decoded = keys::decode(pending_, more_may_follow, options_, skipping_);
    codes_.insert(codes_.end(), decoded.codes.begin(), decoded.codes.end());
    pending_.erase(0, decoded.consumed);
    skipping_ = decoded.skipping;
    if (!more_may_follow) pending_.clear();
    if (in_sequence()) pending_since_ = now;
}

} // namespace console
