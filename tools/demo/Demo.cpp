// Stand-in main job until the engine renders: a short A-major arpeggio of sines.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

// Writes four half-second notes one after another to a stereo 32-bit float WAV, at the path given
// as the first argument or phrase.wav, returning 1 if the file cannot be opened.
int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "phrase.wav";
    const int rate = 48000;
    const double notes[] = {440.0, 554.37, 659.26, 880.0};
    std::vector<float> frames;
    for (double f : notes)
        for (int i = 0; i < rate / 2; ++i) {
            // A 240-sample linear fade-in (5 ms at 48 kHz) under an exponential decay.
            double env = std::exp(-3.0 * i / rate) * std::min(1.0, i / 240.0);
            float s = static_cast<float>(0.3 * env * std::sin(2.0 * M_PI * f * i / rate));
            frames.push_back(s);
            frames.push_back(s);
        }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    // The vector holds two floats per frame, so half its size is the frame count.
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
    sf_close(file);
    return 0;
}
