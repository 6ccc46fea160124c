#pragma once
// The template element handlers: memory, recursion and choice (bot, get,
// set, the stars, sr, srai, think, learn, random, condition, forget) and
// text, history and information (br, the case changers, that, input, the
// substitution stand-ins, version, id, size, date, gossip, javascript,
// system). Each reads the engine it was built for and keeps no state,
// except the random element's generator.

#include "core/aiml/ElementFactory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zuzu::aiml {

// Creates the factory with one object of every handler, in registration
// order: bot, the default element, get, the stars, learn, set, sr, think,
// srai, random, condition, br, the case changers, that, version, id, size,
// date, gossip, input, the substitution stand-ins, javascript, system,
// forget.
std::unique_ptr<TElementFactory> CreateElementFactory(TTemplateProcessor& processor,
                                                      const TBotContext& bot);

// An attribute as a whole number: optional white space and sign around
// decimal digits. Empty when it is not one or does not fit an int.
std::optional<int> ParseWholeNumber(std::string_view text);

#define ZUZU_ELEMENT(Class)                                                                        \
    class Class final : public TTemplateElement {                                                  \
    public:                                                                                        \
        Class(TElementFactory& factory, TTemplateProcessor& processor, const TBotContext& bot)     \
            : TTemplateElement(factory, processor, bot) {                                          \
            Register();                                                                            \
        }                                                                                          \
        void Register() override;                                                                  \
        std::string Process(engine::TMatch& match, TXmlParser& parser) override;                   \
    }

// Memory, recursion and choice.
ZUZU_ELEMENT(TBotElement);
ZUZU_ELEMENT(TDefaultElement);
ZUZU_ELEMENT(TGetElement);
ZUZU_ELEMENT(TxStarElement);
ZUZU_ELEMENT(TLearnElement);
ZUZU_ELEMENT(TSetElement);
ZUZU_ELEMENT(TSrElement);
ZUZU_ELEMENT(TThinkElement);
ZUZU_ELEMENT(TSraiElement);
ZUZU_ELEMENT(TConditionElement);
ZUZU_ELEMENT(TforgetElement);

// Text, history and information.
ZUZU_ELEMENT(TBrElement);
ZUZU_ELEMENT(TCaseElement);
ZUZU_ELEMENT(TThatElement);
ZUZU_ELEMENT(TVersionElement);
ZUZU_ELEMENT(TidElement);
ZUZU_ELEMENT(TSizeElement);
ZUZU_ELEMENT(TDateElement);
ZUZU_ELEMENT(TGossipElement);
ZUZU_ELEMENT(TInputElement);
ZUZU_ELEMENT(TSubstElement);
ZUZU_ELEMENT(TJScriptElement);
ZUZU_ELEMENT(TSystemElement);

#undef ZUZU_ELEMENT

// Chooses one li item uniformly. Its generator is seeded from the engine's
// clock when it is created; Seed makes the choices repeatable.
class TRandomElement final : public TTemplateElement {
public:
    TRandomElement(TElementFactory& factory, TTemplateProcessor& processor, const TBotContext& bot);
    void Register() override;
    std::string Process(engine::TMatch& match, TXmlParser& parser) override;
    void Seed(std::uint64_t seed) {
        generator_.seed(seed);
        lastChoice_.clear();
    }

private:
    std::mt19937_64 generator_;
    // The item each random chose last time, keyed by a digest of its text:
    // the same answer twice in a row reads as a stuck pet, so a random of
    // several items never repeats its last choice.
    std::unordered_map<std::size_t, std::size_t> lastChoice_;
    // Where each item begins, kept between calls; a nested random reuses it
    // only after the outer one has chosen.
    std::vector<std::size_t> items_;
};

} // namespace zuzu::aiml
