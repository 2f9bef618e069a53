#include "console/terminal/key_input.h"

namespace console {

void KeyInput::feed(std::string_view bytes, Nanoseconds now)
{
    if (bytes.empty()) return;
    const bool continues = in_sequence();
    const bool was_skipping = skipping_ != keys::Skipping::nothing;
    const std::size_t held = pending_.size();
    pending_.append(bytes);
    const std::size_t consumed = decode(true);
    // The deadline runs from a sequence's first byte, however many reads its rest takes; what
    // is left after one that has ended began in this read.
    const bool ended =
        continues && (was_skipping ? skipping_ == keys::Skipping::nothing : consumed >= held);
    if (in_sequence() && (!continues || ended)) pending_since_ = now;
}

void KeyInput::expire(Nanoseconds now)
{
    if (!in_sequence() || now < pending_since_ + escape_wait_) return;
    decode(false);
    if (in_sequence()) pending_since_ = now;
}

std::optional<KeyInput::Nanoseconds> KeyInput::deadline() const
{
    if (!in_sequence()) return std::nullopt;
    return pending_since_ + escape_wait_;
}

std::size_t KeyInput::room() const
{
    const std::size_t held = codes_.size() + 2 * pending_.size();
    return held >= capacity_ ? 0 : (capacity_ - held) / 2;
}

std::uint8_t KeyInput::take()
{
    const std::uint8_t code = codes_.front();
    codes_.pop_front();
    return code;
}

std::size_t KeyInput::decode(bool more_may_follow)
{
    const keys::Decoded decoded = keys::decode(pending_, more_may_follow, options_, skipping_);
    codes_.insert(codes_.end(), decoded.codes.begin(), decoded.codes.end());
    pending_.erase(0, decoded.consumed);
    skipping_ = decoded.skipping;
    if (!more_may_follow) pending_.clear();
    return decoded.consumed;
}

} // namespace console
