#include "console/terminal/key_input.h"

namespace console {

void KeyInput::feed(std::string_view bytes, Nanoseconds now)
{
    if (bytes.empty()) return;
    if (pending_.empty()) pending_since_ = now;
    pending_.append(bytes);
    decode(true, now);
}

void KeyInput::expire(Nanoseconds now)
{
    if (!pending_.empty() && now >= pending_since_ + escape_wait_) decode(false, now);
}

std::optional<KeyInput::Nanoseconds> KeyInput::deadline() const
{
    if (pending_.empty()) return std::nullopt;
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
    const keys::Decoded decoded = keys::decode(pending_, more_may_follow, options_);
    codes_.insert(codes_.end(), decoded.codes.begin(), decoded.codes.end());
    pending_.erase(0, decoded.consumed);
    if (!more_may_follow) pending_.clear();
    if (!pending_.empty()) pending_since_ = now;
}

} // namespace console
