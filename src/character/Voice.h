#pragma once
// The character's voice: espeak-ng on a thread of its own, so whoever asks
// for speech never waits. espeak runs in its synchronous mode and hands its
// samples to a sink: the sound card in the program, a recorder in tests.
// espeak playing by itself would crash on machines without a sound card.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zuzu::character {

// Receives one utterance at a time, on the voice thread.
class IAudioSink {
public:
    virtual ~IAudioSink() = default;
    virtual void Begin(int sampleRate) = 0;
    virtual void Write(const std::int16_t* samples, std::size_t count) = 0;
    // interrupted: a newer text (or the end) cut this one short; drop what
    // is still queued instead of finishing it.
    virtual void End(bool interrupted) = 0;
};

// The default sound output through ALSA. Without a usable device every call
// does nothing, quietly.
std::unique_ptr<IAudioSink> MakeSoundCardSink();

class Voice {
public:
    explicit Voice(std::unique_ptr<IAudioSink> sink);
    ~Voice(); // interrupts the current text and waits for the thread
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Queues the text (UTF-8) and returns at once; a text still being spoken
    // is interrupted, and one still waiting is replaced.
    void Say(std::string utf8);

    // "cmn" when the text holds a Chinese character, "en" otherwise.
    static const char* VoiceNameFor(std::string_view utf8);

    // espeak's sample callback; events carry the Voice as user data.
    static int OnSynth(short* wav, int count, void* events);

private:
    void Run();

    std::unique_ptr<IAudioSink> sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool hasPending_ = false;
    bool stop_ = false;
    // Bumped by every Say and by the destructor; the utterance being spoken
    // stops as soon as its number is no longer the latest.
    std::uint64_t latest_ = 0;
    std::uint64_t speaking_ = 0;
    bool owner_ = false; // espeak is one per process: only one Voice speaks
    std::thread thread_;
};

} // namespace zuzu::character
