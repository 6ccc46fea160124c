#include "core/aiml/TemplateProcessor.h"

#include "core/aiml/BotContext.h"
#include "core/aiml/ElementFactory.h"
#include "core/aiml/Elements.h"
#include "core/engine/Match.h"
#include "text/Limits.h"
#include "text/NoCase.h"

namespace zuzu::aiml {
namespace {

// Counts one level of something in progress for as long as it lives, also
// when an exception leaves the level.
class TLevel {
public:
    explicit TLevel(int& counter) : counter_(counter) { ++counter_; }
    ~TLevel() { --counter_; }
    TLevel(const TLevel&) = delete;
    TLevel& operator=(const TLevel&) = delete;

private:
    int& counter_;
};

} // namespace

TTemplateProcessor::TTemplateProcessor(const TBotContext& bot)
    : bot_(bot), elements_(CreateElementFactory(*this, bot)) {}

TTemplateProcessor::~TTemplateProcessor() = default;

std::string TTemplateProcessor::ProcessTemplate(engine::TMatch& match) {
    if (templates_ == 0) {
        redirections_ = 0;
        work_ = 0;
    }
    TLevel level(templates_);
    try {
        return Evaluate(match);
    } catch (const TTemplateError&) {
        throw;
    } catch (const std::exception& e) {
        // Whatever a handler meets on the way (a full disk, memory) ends the
        // reply the same way a template error does.
        throw TTemplateError(e.what());
    }
}

const TXmlPartList* TTemplateProcessor::PreparedParts(const engine::TMatch& match) {
    const std::uint32_t number = match.TemplateNumber();
    const std::string_view templ = match.TemplateView();
    if (number == 0 || match.TemplateSource() != &bot_.PatternMatcher ||
        templ.size() > limits::kMaxPreparedTemplateBytes) {
        return nullptr;
    }
    const std::size_t page = number / kPreparedPage;
    if (page >= prepared_.size()) {
        prepared_.resize(page + 1);
    }
    if (prepared_[page] == nullptr) {
        prepared_[page] = std::make_unique<TPreparedPage>();
    }
    std::unique_ptr<TXmlPartList>& parts = (*prepared_[page])[number % kPreparedPage];
    if (parts == nullptr) {
        parts = std::make_unique<TXmlPartList>(TXmlParser::ReadParts(templ));
    }
    return parts.get();
}

std::string TTemplateProcessor::Evaluate(engine::TMatch& match) {
    const std::string_view templ = match.TemplateView(); // the match outlives the evaluation
    if (templ.empty()) {
        return {};
    }
    TXmlParser parser;
    if (const TXmlPartList* parts = PreparedParts(match)) {
        parser.OpenReplay(templ, *parts);
    } else {
        parser.OpenView(templ);
    }
    std::string out;
    while (parser.NextPart()) {
        ProcessPart(match, parser, true, out);
    }
    // Collapsed and trimmed in place: the reply keeps the buffer it was
    // built in.
    std::size_t w = 0;
    bool inSpace = false;
    for (const char c : out) {
        if (IsXmlSpace(c)) {
            if (!inSpace) {
                out[w++] = ' ';
            }
            inSpace = true;
        } else {
            out[w++] = c;
            inSpace = false;
        }
    }
    out.resize(w);
    const std::string_view trimmed = text::Trim(out);
    out.erase(static_cast<std::size_t>(trimmed.data() + trimmed.size() - out.data()));
    out.erase(0, static_cast<std::size_t>(trimmed.data() - out.data()));
    return out;
}

void TTemplateProcessor::ProcessPart(engine::TMatch& match, TXmlParser& parser,
                                     bool atTemplateLevel, std::string& out) {
    switch (parser.PartKind()) {
    case TPartKind::StartTag:
    case TPartKind::EmptyTag:
    case TPartKind::EndTag: {
        const std::size_t begin = parser.PartBegin();
        // The parser drops the white space between parts; one space stands
        // for it in front of the element's result.
        if ((!atTemplateLevel || begin != parser.DocumentStart()) && begin > 0 &&
            IsXmlSpace(parser.Document()[begin - 1])) {
            out += ' ';
        }
        // A replayed tag keeps the handler its name was found to have.
        void** slot = parser.PartSlot();
        TTemplateElement* handler =
            slot != nullptr ? static_cast<TTemplateElement*>(*slot) : nullptr;
        if (handler == nullptr) {
            handler = &elements_->GetElement(parser.PartNameView());
            if (slot != nullptr) {
                *slot = handler;
            }
        }
        std::string result = handler->Process(match, parser);
        Charge(result.size());
        if (out.empty()) {
            out = std::move(result); // a long result is not copied a second time
        } else {
            out += result;
        }
        break;
    }
    case TPartKind::Text: {
        const std::string_view text = parser.PartTextView();
        Charge(text.size() + 1); // the text and the space that may lead it
        // As ContentText, without building the text a second time.
        const std::size_t begin = parser.PartBegin();
        if (begin < parser.DocumentEnd() && IsXmlSpace(parser.Document()[begin])) {
            out += ' ';
        }
        out += text;
        break;
    }
    default:
        break;
    }
}

std::string TTemplateProcessor::ProcessContent(engine::TMatch& match, TXmlParser& parser) {
    if (parser.PartKind() == TPartKind::EmptyTag) {
        return {};
    }
    const std::string name = parser.PartName();
    return ProcessContentUntil(match, parser, name);
}

std::string TTemplateProcessor::ProcessContentUntil(engine::TMatch& match, TXmlParser& parser,
                                                    const std::string& name) {
    if (nesting_ >= limits::kMaxXmlNesting) {
        // Deeper than any real template: the content is passed over without
        // recursion, so hostile nesting cannot exhaust the stack.
        SkipToEndTag(name, parser);
        return {};
    }
    TLevel level(nesting_);
    std::string out;
    while (parser.NextPart()) {
        if (parser.PartKind() == TPartKind::EndTag && parser.PartNameView() == name) {
            break;
        }
        ProcessPart(match, parser, false, out);
    }
    return out;
}

std::string TTemplateProcessor::Redirect(std::string_view text) {
    if (redirecting_ >= limits::kMaxRedirectionDepth ||
        redirections_ >= limits::kMaxRedirectionsPerReply) {
        return {};
    }
    ++redirections_;
    TLevel level(redirecting_);
    const auto match = bot_.PatternMatcher.MatchInContext(text, bot_.Memory);
    return ProcessTemplate(*match);
}

void TTemplateProcessor::Charge(std::size_t bytes) {
    work_ += bytes;
    if (work_ > limits::kMaxTemplateBytesPerReply) {
        throw TTemplateError("The reply needs more than " +
                             std::to_string(limits::kMaxTemplateBytesPerReply >> 20) +
                             " MiB of template text");
    }
}

// ---------------------------------------------------------------------------
// Part helpers

std::string ContentText(const TXmlParser& parser) {
    if (parser.PartKind() != TPartKind::Text) {
        return parser.PartText();
    }
    const std::size_t begin = parser.PartBegin();
    if (begin < parser.DocumentEnd() && IsXmlSpace(parser.Document()[begin])) {
        return " " + parser.PartText();
    }
    return parser.PartText();
}

void SkipToEndTag(const std::string& name, TXmlParser& parser) {
    if (parser.PartKind() == TPartKind::EmptyTag && parser.PartNameView() == name) {
        return;
    }
    std::size_t depth = 0;
    while (parser.NextPart()) {
        const TPartKind kind = parser.PartKind();
        if (kind == TPartKind::StartTag && parser.PartNameView() == name) {
            ++depth;
        } else if (kind == TPartKind::EndTag && parser.PartNameView() == name) {
            if (depth == 0) {
                return;
            }
            --depth;
        }
    }
}

void SkipElement(TXmlParser& parser) {
    const std::string name = parser.PartName();
    SkipToEndTag(name, parser);
}

std::string CollapseSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inSpace = false;
    for (char c : text) {
        if (IsXmlSpace(c)) {
            if (!inSpace) {
                out += ' ';
            }
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return out;
}

std::string TrimSpaces(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace zuzu::aiml
