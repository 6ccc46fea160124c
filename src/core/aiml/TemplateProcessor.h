#pragma once
// Turns a matched category's template (the XML source kept by the loader)
// into the reply. Text is copied with its white space normalised; every tag
// goes to the handler that the element factory names for it, and handlers
// may read further parts from the same parser and call back in here for
// their content. Unknown tags come out as written, so reply markup such as
// <cmd> passes through to the later stages.

#include "core/aiml/XmlParser.h"
#include "text/Error.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::engine {
class TMatch;
}

namespace zuzu::aiml {

struct TBotContext;
class TElementFactory;
class TTemplateElement;

// The one error a template raises: a bad star or input index, a random
// without items, a gossip line that cannot be written. It ends the reply.
class TTemplateError : public TError {
public:
    using TError::TError;
};

class TTemplateProcessor {
public:
    // Builds the element handlers (CreateElementFactory) for the bot.
    explicit TTemplateProcessor(const TBotContext& bot);
    ~TTemplateProcessor();
    TTemplateProcessor(const TTemplateProcessor&) = delete;
    TTemplateProcessor& operator=(const TTemplateProcessor&) = delete;

    // The reply for the match's template (GBK), collapsed and trimmed. Raises
    // TTemplateError only. The first call of a reply (not nested in a
    // redirection) starts a fresh redirection budget.
    std::string ProcessTemplate(engine::TMatch& match);

    // Evaluates the content of the element whose tag the parser stands on, up
    // to and including its own end tag (same name, same case); the empty
    // text for an empty-element tag. Uncollapsed and untrimmed. Past
    // limits::kMaxXmlNesting nested evaluations the element is skipped.
    std::string ProcessContent(engine::TMatch& match, TXmlParser& parser);

    // As ProcessContent, for content whose end tag is named `name`; the
    // parser may stand anywhere (random rewinds into an item with it).
    std::string ProcessContentUntil(engine::TMatch& match, TXmlParser& parser,
                                    const std::string& name);

    // srai and sr: matches the text with the current that and topic and
    // evaluates the match. The empty text once the nesting reaches
    // limits::kMaxRedirectionDepth or the reply has used up
    // limits::kMaxRedirectionsPerReply redirections.
    std::string Redirect(std::string_view text);

    // Redirections made since the current reply began.
    int RedirectionsInReply() const { return redirections_; }

    // The element handlers, found by tag name.
    TElementFactory& Elements() { return *elements_; }

private:
    // Counts text produced (at every level, redirections included) against
    // the reply's budget; raises TTemplateError past
    // limits::kMaxTemplateBytesPerReply. Templates parsed and texts matched
    // are not counted: they are bounded by the knowledge files and by the
    // text that was produced to be matched.
    void Charge(std::size_t bytes);

    std::string Evaluate(engine::TMatch& match);
    // The parts of a template this processor's matcher gave, read at its
    // second evaluation and kept by the template's number; null at the first,
    // and for a template set by hand or too large to keep.
    const TXmlPartList* PreparedParts(const engine::TMatch& match);
    // One part of a template or of an element's content, appended to out.
    void ProcessPart(engine::TMatch& match, TXmlParser& parser, bool atTemplateLevel,
                     std::string& out);

    const TBotContext& bot_;
    std::unique_ptr<TElementFactory> elements_;
    int templates_ = 0;   // ProcessTemplate calls in progress
    int nesting_ = 0;     // ProcessContent calls in progress, across redirections
    int redirecting_ = 0; // redirections in progress
    int redirections_ = 0;
    std::size_t work_ = 0;
    // Prepared part lists by template number, in a table open-addressed by
    // the number: most replies use a few thousand of the templates. Only
    // replies touch them, one at a time like the rest of the processor.
    struct TPrepared {
        std::uint32_t number = 0;            // 0: a free slot
        const TXmlPartList* parts = nullptr; // none yet: evaluated once
    };
    std::vector<TPrepared> preparedTable_;
    std::size_t preparedCount_ = 0; // numbers in the table
    std::vector<std::unique_ptr<TXmlPartList>> prepared_;
    // Handlers noted in the part lists' marks: a mark is an index here plus one.
    std::vector<TTemplateElement*> marked_;
};

// The shared part helpers of the elements and the loaders.

// A text part's PartText, with one space in front when the part's source
// begins with white space; any other part's PartText unchanged.
std::string ContentText(const TXmlParser& parser);
// From a start tag, advances to its matching end tag (same name, same case,
// nesting counted); returns at once on an empty-element tag of that name.
void SkipToEndTag(const std::string& name, TXmlParser& parser);
// SkipToEndTag with the current tag's name.
void SkipElement(TXmlParser& parser);
// Every maximal run of white space becomes one space.
std::string CollapseSpaces(std::string_view text);
// White space removed from both ends.
std::string TrimSpaces(std::string_view text);

} // namespace zuzu::aiml
