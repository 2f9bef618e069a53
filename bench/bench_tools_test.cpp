// The benchmark's yardsticks must be right before its figures mean anything: the smallest
// encoding must really yield the screen it claims, and the tone lengths read from a WAV must be
// the lengths that were played.
#include <gtest/gtest.h>

#include <vector>

#include "console/synth.h"
#include "replay.h"
#include "smallest_encoding.h"
#include "wav.h"

namespace {

// A paint of the main menu written out byte by byte on purpose: the input the yardsticks are
// checked against, independent of the renderer and of tests/pages.h.
const char* const main_menu_paint =
    "\x1b[0;97;44m\x1b[2J\x1b[8;25H****** Main Menu ******\x1b[11;25H1.CONVERT TEMPERATURE"
    "\x1b[13;25H2.CONVERT SMALL MEASUREMENTS\x1b[15;25H3.CONVERT DISTANCE"
    "\x1b[17;25H4.EXIT TO DOS\x1b[19;25HPLEASE ENTER YOUR CHOICE: ";

struct EncodingCase {
    const char* name;
    const char* before; // bytes that make the screen before; nullptr: nothing known
    const char* after;  // bytes that, played after `before`, make the screen wanted
    int most;           // the encoding may be at most this long; -1: no bound checked
};

const EncodingCase encoding_cases[] = {
    {"nothing changed", main_menu_paint, "", 0},
    {"one character at the cursor", main_menu_paint, "1", 1},
    {"the cursor back to column 1", main_menu_paint, "\r", 1},
    {"a notice erased to the end of the row", "\x1b[44m\x1b[2J\x1b[25;20HTHAT'S NOT",
     "\x1b[25;20H\x1b[K\x1b[H", 11},
    {"text in another colour", main_menu_paint, "\x1b[93m\x1b[3;3Hyellow", 17},
    {"first paint of the main menu", nullptr, main_menu_paint, -1},
    {"main menu over a red page", "\x1b[41m\x1b[2J\x1b[12;17HPLEASE ENTER", main_menu_paint, -1},
    {"default colours and bold", nullptr, "\x1b[2J\x1b[1mbold\x1b[m plain\x1b[5;5H\x1b[7m  ", -1},
    {"text across the end of a row", nullptr,
     "\x1b[44m\x1b[2J\x1b[1;75Hwrapping words\x1b[25;1Hbottom", -1},
};

TEST(SmallestEncoding, YieldsTheScreenAndStaysWithinItsBound)
{
    for (const auto& c : encoding_cases) {
        bench::Replay expected;
        if (c.before) expected.feed(c.before);
        expected.feed(c.after);
        const bench::Snapshot after = expected.snapshot();

        bench::Replay check;
        std::string encoding;
        if (c.before) {
            check.feed(c.before);
            const bench::Snapshot before = check.snapshot();
            encoding = bench::smallest_encoding(&before, after);
        } else {
            // Nothing known: the encoding must work over whatever the terminal shows.
            check.feed("\x1b[31;42mleft over\x1b[7;7H\x1b[1;4m");
            encoding = bench::smallest_encoding(nullptr, after);
        }
        check.feed(encoding);
        EXPECT_TRUE(bench::same_screen(check.snapshot(), after)) << c.name;
        if (c.most >= 0) {
            EXPECT_LE(encoding.size(), static_cast<std::size_t>(c.most)) << c.name;
        }
    }
}

TEST(SmallestEncoding, NeverLongerThanTheBytesThatMadeTheScreen)
{
    bench::Replay check;
    check.feed(main_menu_paint);
    const bench::Snapshot after = check.snapshot();
    EXPECT_LT(bench::smallest_encoding(nullptr, after).size(), std::string(main_menu_paint).size());
}

struct ToneCase {
    const char* name;
    std::int64_t start;
    std::vector<std::pair<int, std::int64_t>> tones; // hertz, length in samples
};

const ToneCase tone_cases[] = {
    {"the alert, exact", 0, {{2500, 9600}, {1500, 9600}}},
    {"the alert, a little long", 4321, {{2500, 9603}, {1500, 9598}}},
    {"one tone", 100, {{1000, 4800}}},
    {"rising pitch", 50, {{1500, 9600}, {2500, 9650}}},
};

TEST(TonesInWav, LengthsAreThoseThatWerePlayed)
{
    for (const auto& c : tone_cases) {
        console::synth::ToneStream stream;
        std::int64_t at = c.start;
        for (const auto& [hertz, length] : c.tones) {
            stream.schedule(at, hertz);
            at += length;
        }
        stream.schedule(at, 0);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(at + 48000));
        stream.render(samples);

        const auto found = bench::tones_in(samples, console::synth::rate);
        ASSERT_EQ(found.size(), c.tones.size()) << c.name;
        at = c.start;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].start, static_cast<double>(at), 0.5) << c.name << ", tone " << i;
            EXPECT_NEAR(found[i].length, static_cast<double>(c.tones[i].second), 0.5)
                << c.name << ", tone " << i;
            EXPECT_NEAR(found[i].hertz, c.tones[i].first, 1.0) << c.name << ", tone " << i;
            at += c.tones[i].second;
        }
    }
}

} // namespace
