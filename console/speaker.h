// The PC speaker: a steady tone until told otherwise. sound() and nosound() never block.
#pragma once

#include <functional>
#include <memory>

namespace console {

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Starts a tone of that frequency, replacing any tone already sounding.
    virtual void sound(int hertz) = 0;
    virtual void nosound() = 0;
    // Silences at once and releases the sound device; for every way out of the program.
    virtual void stop() { nosound(); }
};

// Rings the terminal bell once per alert: at the first tone after silence.
class BellSpeaker : public Speaker {
  public:
    explicit BellSpeaker(std::function<void()> ring) : ring_(std::move(ring)) {}
    void sound(int) override
    {
        if (!sounding_) ring_();
        sounding_ = true;
    }
    void nosound() override { sounding_ = false; }

  private:
    std::function<void()> ring_;
    bool sounding_ = false;
};

// The best speaker this machine offers; falls back to the bell through ring().
std::unique_ptr<Speaker> open_speaker(std::function<void()> ring);

} // namespace console
