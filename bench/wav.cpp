#include "wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

std::uint32_t little32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t little16(const std::string& s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      (static_cast<unsigned char>(s[at + 1]) << 8));
}

// Where a signal changes sign, with linear interpolation between the two samples.
std::vector<double> zero_crossings(const std::vector<std::int16_t>& s, std::size_t from,
                                   std::size_t to)
{
    std::vector<double> at;
    for (std::size_t i = from; i + 1 < to; ++i) {
        const double a = s[i], b = s[i + 1];
        if ((a < 0) != (b < 0) && a != b) at.push_back(static_cast<double>(i) + a / (a - b));
    }
    return at;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Crossings first..last of one steady pitch, fitted by least squares as a line: crossing k at
// time start + k * half_period.
struct Run {
    std::size_t first, last;
    double start, half_period;

    double time_of(double k) const { return start + k * half_period; }
};

Run fitted(const std::vector<double>& crossings, std::size_t first, std::size_t last)
{
    const double n = static_cast<double>(last - first + 1);
    double sk = 0, st = 0, skk = 0, skt = 0;
    for (std::size_t k = first; k <= last; ++k) {
        const double x = static_cast<double>(k);
        sk += x;
        st += crossings[k];
        skk += x * x;
        skt += x * crossings[k];
    }
    const double slope = (n * skt - sk * st) / (n * skk - sk * sk);
    return {first, last, (st - slope * sk) / n, slope};
}

// Runs of crossings whose spacing stays within 15 % of the run's own: one pitch each. A lone odd
// interval is where two pitches meet, and belongs to neither.
std::vector<Run> steady_runs(const std::vector<double>& crossings)
{
    std::vector<Run> runs;
    std::size_t i = 0;
    while (i + 1 < crossings.size()) {
        std::vector<double> halves{crossings[i + 1] - crossings[i]};
        std::size_t j = i + 1;
        while (j + 1 < crossings.size() &&
               std::abs((crossings[j + 1] - crossings[j]) / median(halves) - 1) < 0.15) {
            halves.push_back(crossings[j + 1] - crossings[j]);
            ++j;
        }
        if (halves.size() >= 8) runs.push_back(fitted(crossings, i, j));
        i = j;
    }
    return runs;
}

} // namespace

std::optional<Wav> read_wav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    Wav wav;
    int channels = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id = file.substr(at, 4);
        std::size_t size = little32(file, at + 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && body + 16 <= file.size()) {
            if (little16(file, body) != 1) return std::nullopt; // not plain PCM
            channels = little16(file, body + 2);
            wav.rate = static_cast<int>(little32(file, body + 4));
            bits = little16(file, body + 14);
        } else if (id == "data") {
            // A writer that was stopped early leaves the size unset: take what is there.
            if (size == 0 || body + size > file.size()) size = file.size() - body;
            if (bits != 16 || channels < 1) return std::nullopt;
            const std::size_t frame = 2 * static_cast<std::size_t>(channels);
            for (std::size_t p = body; p + frame <= body + size; p += frame)
                wav.samples.push_back(static_cast<std::int16_t>(little16(file, p)));
            return wav;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

std::vector<Tone> tones_in(const std::vector<std::int16_t>& samples, int rate)
{
    std::vector<Tone> tones;
    const std::size_t gap = static_cast<std::size_t>(rate / 100); // 10 ms of silence parts bursts
    std::size_t i = 0;
    while (i < samples.size()) {
        while (i < samples.size() && samples[i] == 0)
            ++i;
        if (i == samples.size()) break;
        const std::size_t begin = i;
        std::size_t end = i, zeros = 0;
        for (; i < samples.size() && zeros < gap; ++i) {
            zeros = samples[i] == 0 ? zeros + 1 : 0;
            if (samples[i] != 0) end = i + 1;
        }
        const auto crossings = zero_crossings(samples, begin, end);
        const auto runs = steady_runs(crossings);
        if (runs.empty()) continue;
        // The burst starts on an edge of its first tone: the last one of its line at or before
        // the first sample that sounds.
        const Run& opening = runs.front();
        const double back =
            std::floor((static_cast<double>(begin) - opening.start) / opening.half_period);
        double start = opening.time_of(back);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            double stop;
            if (r + 1 < runs.size()) {
                // With the phase unbroken, the pitch changes where the two lines meet.
                const Run &a = runs[r], &b = runs[r + 1];
                const double k = (b.start - a.start) / (a.half_period - b.half_period);
                stop = a.time_of(k);
            } else {
                // The fade out ends where the tone was stopped.
                stop = static_cast<double>(end);
            }
            tones.push_back({start, stop - start, rate / (2 * runs[r].half_period)});
            start = stop;
        }
    }
    return tones;
}

} // namespace bench
