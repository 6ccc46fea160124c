/*
 * Plays 16-bit mono samples through the default ALSA playback device as the IAudioSink that
 * MakeSoundCardSink returns. Begin opens and configures the device, Write pushes samples through
 * blocking writes until all are taken, and End drains or drops what is queued before closing. Any
 * failure closes the device and leaves pcm_ null, after which Write and End do nothing.
 */
#include "character/Voice.h"

#include <alsa/asoundlib.h>
#include <mutex>

namespace zuzu::character {
namespace {

// ALSA reports a missing sound card on standard error; a pet without a
// sound card is normal (servers, tests), so it stays silent.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaSink final : public IAudioSink {
public:
    ~AlsaSink() override { Close(); }

    void Begin(int sampleRate) override {
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
        // Closing first means a Begin with no End before it does not keep the earlier handle open.
        Close();
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm_ = nullptr;
            return;
        }
        // One channel of interleaved 16-bit samples at the given rate, with resampling allowed and
        // 150 000 microseconds of latency; if the device refuses, it is closed and the sink stays
        // silent.
        if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               static_cast<unsigned>(sampleRate), 1, 150'000) < 0)
            Close();
    }

    void Write(const std::int16_t* samples, std::size_t count) override {
        while (pcm_ && count > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, count);
            if (n < 0)
                n = snd_pcm_recover(pcm_, static_cast<int>(n), 1);
            if (n < 0) {
                Close();
                return;
            }
            // With one channel a frame is one sample, so the frame count n advances the pointer
            // directly.
            samples += n;
            count -= static_cast<std::size_t>(n);
        }
    }

    void End(bool interrupted) override {
        if (pcm_) {
            if (interrupted)
                snd_pcm_drop(pcm_);
            else
                snd_pcm_drain(pcm_);
        }
        Close();
    }

private:
    void Close() {
        if (pcm_)
            snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }

    snd_pcm_t* pcm_ = nullptr;
};

} // namespace

std::unique_ptr<IAudioSink> MakeSoundCardSink() {
    return std::make_unique<AlsaSink>();
}

} // namespace zuzu::character
