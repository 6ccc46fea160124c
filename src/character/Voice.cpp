/*
 * Speaks text through espeak-ng on a thread of its own. Say swaps in the newest text under the
 * mutex and bumps latest_. Run waits for text, records its number in speaking_, picks a voice and
 * runs espeak synchronously. During synthesis espeak calls OnSynth, which passes the samples to
 * the sink and aborts once latest_ has moved on. Only the first Voice in the process gets the
 * thread; Say does nothing for any other. espeak is initialised once, in EspeakRate.
 */
#include "character/Voice.h"

#include "character/AgtLimits.h"
#include "text/Gbk.h"

#include <atomic>
#include <espeak-ng/speak_lib.h>

namespace zuzu::character {
namespace {

// Claimed by the first Voice to be constructed and released by its destructor.
std::atomic<bool> g_espeakTaken{false};

bool IsChinese(char32_t cp) {
    // Checks the CJK Unified Ideographs ranges, the compatibility ideographs and the supplementary
    // plane 0x20000–0x2FFFF.
    return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

// Cuts at a character boundary so espeak never sees half a character.
std::string Bounded(std::string text) {
    if (text.size() <= limits::kMaxSpeechBytes)
        return text;
    std::size_t cut = limits::kMaxSpeechBytes;
    // text[cut] is the first byte that would be dropped. Stepping back over continuation bytes
    // (10xxxxxx) stops on a lead byte. If the limit lands on the second byte of a three-byte
    // character, the cut moves back one and the whole character goes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

// espeak is set up once for the process and never torn down: espeak-ng
// hangs in espeak_Terminate once it has been set up a second time. The
// callback finds its Voice through each utterance's user data.
int EspeakRate() {
    static const int rate = [] {
        // 100 ms buffers; a result of 0 or less means failure, and then no callback is installed
        // and Run speaks nothing.
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, 0);
        if (r > 0)
            espeak_SetSynthCallback([](short* wav, int count, espeak_EVENT* events) {
                return Voice::OnSynth(wav, count, events);
            });
        return r;
    }();
    return rate;
}

} // namespace

Voice::Voice(std::unique_ptr<IAudioSink> sink) : sink_(std::move(sink)) {
    // exchange returns false only for the first Voice to claim espeak.
    owner_ = !g_espeakTaken.exchange(true);
    if (owner_)
        thread_ = std::thread([this] { Run(); });
}

Voice::~Voice() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Bumping latest_ makes a running synthesis abort at its next callback, so the join below
        // does not wait out the whole utterance.
        ++latest_;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (owner_)
        g_espeakTaken = false;
}

void Voice::Say(std::string utf8) {
    if (!owner_)
        return;
    {
        std::lock_guard lock(mutex_);
        pending_ = Bounded(std::move(utf8));
        hasPending_ = true;
        // The new number no longer matches speaking_, so the text being spoken stops at its next
        // callback.
        ++latest_;
    }
    wake_.notify_all();
}

const char* Voice::VoiceNameFor(std::string_view utf8) {
    for (char32_t cp : text::Utf8ToCodePoints(utf8))
        if (IsChinese(cp))
            return "cmn";
    return "en";
}

int Voice::OnSynth(short* wav, int count, void* rawEvents) {
    auto* events = static_cast<espeak_EVENT*>(rawEvents);
    // user_data is the Voice passed as the last argument of espeak_Synth in Run.
    auto* self = events ? static_cast<Voice*>(events->user_data) : nullptr;
    if (!self)
        return 0;
    {
        std::lock_guard lock(self->mutex_);
        // A return of 1 tells espeak to stop the synthesis.
        if (self->latest_ != self->speaking_)
            return 1; // a newer text is waiting: abandon this one
    }
    if (wav && count > 0)
        self->sink_->Write(wav, static_cast<std::size_t>(count));
    return 0;
}

void Voice::Run() {
    // Buffers of 100 ms keep an interruption quick.
    const int rate = EspeakRate();
    const bool ready = rate > 0;
    std::string voice;
    for (;;) {
        std::string text;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || hasPending_; });
            if (stop_)
                break;
            text = std::move(pending_);
            hasPending_ = false;
            // speaking_ records the number of the text just taken.
            speaking_ = latest_;
        }
        // Without espeak, the loop still drains texts so Say never piles them up.
        if (!ready || text.empty())
            continue;
        const char* wanted = VoiceNameFor(text);
        // The voice name is kept only on success, so a voice that failed to load is tried again
        // for the next text.
        if (voice != wanted && espeak_SetVoiceByName(wanted) == EE_OK)
            voice = wanted;
        sink_->Begin(rate);
        // The length includes the terminating null. In synchronous mode this returns only after
        // every OnSynth call is done.
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     this);
        bool interrupted;
        {
            std::lock_guard lock(mutex_);
            // True when a Say or the destructor bumped latest_ during synthesis.
            interrupted = latest_ != speaking_;
        }
        sink_->End(interrupted);
    }
}

} // namespace zuzu::character
