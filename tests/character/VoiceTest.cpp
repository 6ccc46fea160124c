#include "character/Voice.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <vector>

namespace zuzu::character {
namespace {

using namespace std::chrono_literals;

// Records what the voice produced, utterance by utterance.
struct Recording {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> samples; // per utterance
    std::vector<bool> interrupted;
    int rate = 0;

    bool WaitForEnds(std::size_t n) {
        std::unique_lock lock(mutex);
        // Bounded: synthesis takes well under a second here.
        return changed.wait_for(lock, 60s, [&] { return interrupted.size() >= n; });
    }
};

class RecordingSink final : public IAudioSink {
public:
    explicit RecordingSink(Recording& r) : r_(r) {}
    void Begin(int rate) override {
        std::lock_guard lock(r_.mutex);
        r_.rate = rate;
        r_.samples.push_back(0);
    }
    void Write(const std::int16_t*, std::size_t count) override {
        std::lock_guard lock(r_.mutex);
        r_.samples.back() += count;
    }
    void End(bool interrupted) override {
        {
            std::lock_guard lock(r_.mutex);
            r_.interrupted.push_back(interrupted);
        }
        r_.changed.notify_all();
    }

private:
    Recording& r_;
};

TEST(Voice, ChooseMandarinForChineseText) {
    EXPECT_STREQ(Voice::VoiceNameFor("你好，我是乐乐雀！"), "cmn");
    EXPECT_STREQ(Voice::VoiceNameFor("Hello 世界"), "cmn");
    EXPECT_STREQ(Voice::VoiceNameFor("Hello, world"), "en");
    EXPECT_STREQ(Voice::VoiceNameFor("！？，"), "en"); // punctuation alone
    EXPECT_STREQ(Voice::VoiceNameFor(""), "en");
}

TEST(Voice, ChineseAndEnglishProduceSamples) {
    Recording rec;
    {
        Voice voice(std::make_unique<RecordingSink>(rec));
        voice.Say("你好，我是乐乐雀！");
        ASSERT_TRUE(rec.WaitForEnds(1));
        voice.Say("Nice to meet you.");
        ASSERT_TRUE(rec.WaitForEnds(2));
    }
    EXPECT_GT(rec.rate, 0);
    ASSERT_EQ(rec.samples.size(), 2u);
    // Half a second of speech at least, each.
    EXPECT_GT(rec.samples[0], static_cast<std::size_t>(rec.rate / 2));
    EXPECT_GT(rec.samples[1], static_cast<std::size_t>(rec.rate / 2));
    EXPECT_FALSE(rec.interrupted[0]);
    EXPECT_FALSE(rec.interrupted[1]);
}

TEST(Voice, NewTextInterruptsTheOldOne) {
    Recording rec;
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "This sentence goes on and on. ";
    {
        Voice voice(std::make_unique<RecordingSink>(rec));
        voice.Say(longText);
        voice.Say("Stop.");
        // The long text is either replaced before it starts or cut short;
        // only the last one is spoken to its end.
        ASSERT_TRUE(rec.WaitForEnds(1));
        std::unique_lock lock(rec.mutex);
        rec.changed.wait_for(lock, 60s, [&] { return !rec.interrupted.back(); });
    }
    ASSERT_FALSE(rec.interrupted.empty());
    EXPECT_FALSE(rec.interrupted.back());
    EXPECT_LE(rec.interrupted.size(), 2u);
    if (rec.interrupted.size() == 2) {
        EXPECT_TRUE(rec.interrupted[0]);
    }
    // "Stop." is far shorter than the long text would be.
    EXPECT_LT(rec.samples.back(), static_cast<std::size_t>(rec.rate * 5));
}

TEST(Voice, EndingWhileSpeakingCutsTheSpeechShort) {
    Recording rec;
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "This sentence goes on and on. ";
    {
        Voice voice(std::make_unique<RecordingSink>(rec));
        voice.Say(longText);
    } // must return promptly, not after minutes of speech
    for (bool cut : rec.interrupted)
        EXPECT_TRUE(cut);
}

TEST(Voice, OnlyOneVoiceSpeaksAtATime) {
    Recording first, second;
    Voice a(std::make_unique<RecordingSink>(first));
    {
        Voice b(std::make_unique<RecordingSink>(second));
        b.Say("ignored");
    }
    a.Say("Hello.");
    ASSERT_TRUE(first.WaitForEnds(1));
    EXPECT_TRUE(second.samples.empty());
}

TEST(Voice, SoundCardSinkTakesSpeechWithOrWithoutACard) {
    // Without a sound card the default output drops the samples; with one,
    // this plays a hundredth of a second of silence.
    auto sink = MakeSoundCardSink();
    ASSERT_NE(sink, nullptr);
    const std::int16_t silence[160] = {};
    EXPECT_NO_THROW({
        sink->Begin(16000);
        sink->Write(silence, std::size(silence));
        sink->End(false);
    });
}

} // namespace
} // namespace zuzu::character
