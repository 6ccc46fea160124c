/*
 * Evaluates a matched template into reply text by walking its parts with a TXmlParser and sending
 * each tag to the handler the element factory returns for its name. Handlers call back into
 * ProcessContent or ProcessContentUntil for their content, and into Redirect for srai and sr.
 * Counters shared across those nested calls bound the nesting, the redirections and the bytes
 * produced per reply, and only the outermost ProcessTemplate resets them. A template from the
 * bot's own matcher is scanned on first use, given a prepared part list on its second, and
 * replayed from that list afterwards, with each replayed tag's mark caching its handler.
 */
#include "core/aiml/TemplateProcessor.h"

#include "core/aiml/BotContext.h"
#include "core/aiml/ElementFactory.h"
#include "core/aiml/Elements.h"
#include "core/engine/Match.h"
#include "text/Limits.h"
#include "text/NoCase.h"

#include <algorithm>

namespace zuzu::aiml {
namespace {

// Counts one level of something in progress for as long as it lives, also
// when an exception leaves the level.
class TLevel {
public:
    // The counter drops again on every exit path, including a TTemplateError thrown from deep
    // inside a handler; without this a thrown reply would leave a level counted as still open for
    // the next reply.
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
    // Only a call with none in progress starts a reply; a call from Redirect sees templates_ above
    // zero and keeps the running budgets, so a whole chain of srai shares one limit.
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
    // The number is the table's key, so a template without one (0, which also marks a free slot)
    // cannot be kept.
    const std::uint32_t number = match.TemplateNumber();
    const std::string_view templ = match.TemplateView();
    if (number == 0 || match.TemplateSource() != &bot_.PatternMatcher ||
        templ.size() > limits::kMaxPreparedTemplateBytes) {
        return nullptr;
    }
    // Multiplies by a fixed odd constant in wrapping 32-bit arithmetic, drops the low 7 bits and
    // masks; the mask is the size minus one, which works because the size is always a power of two
    // (256, then doubled).
    auto slotOf = [](std::uint32_t n, std::size_t mask) {
        return static_cast<std::size_t>((n * 2654435761u) >> 7) & mask;
    };
    if (!preparedTable_.empty()) {
        const std::size_t mask = preparedTable_.size() - 1;
        // Linear probing: the loop stops at the number's own slot or at the first free one, and a
        // free one always exists because the table is kept at most half full.
        for (std::size_t i = slotOf(number, mask);; i = (i + 1) & mask) {
            TPrepared& entry = preparedTable_[i];
            if (entry.number == number) {
                // Listed at the second evaluation: a template met once in a
                // session costs no more than a scan.
                if (entry.parts == nullptr) {
                    prepared_.push_back(
                        std::make_unique<TXmlPartList>(TXmlParser::ReadParts(templ)));
                    entry.parts = prepared_.back().get();
                }
                return entry.parts;
            }
            // A free slot means the number was never entered, so it is entered below with no parts
            // yet.
            if (entry.number == 0) {
                break;
            }
        }
    }
    // At most half full, so a search always meets a free slot.
    if ((preparedCount_ + 1) * 2 > preparedTable_.size()) {
        std::vector<TPrepared> grown(std::max<std::size_t>(256, preparedTable_.size() * 2));
        // Every entry is placed again, because its slot depends on the mask and the mask has
        // changed.
        for (const TPrepared& entry : preparedTable_) {
            if (entry.number != 0) {
                std::size_t i = slotOf(entry.number, grown.size() - 1);
                while (grown[i].number != 0) {
                    i = (i + 1) & (grown.size() - 1);
                }
                grown[i] = entry;
            }
        }
        preparedTable_.swap(grown);
    }
    const std::size_t mask = preparedTable_.size() - 1;
    std::size_t i = slotOf(number, mask);
    while (preparedTable_[i].number != 0) {
        i = (i + 1) & mask;
    }
    // The first evaluation only notes the number and returns null, so it is scanned; the second
    // finds the entry with no parts and builds the list.
    preparedTable_[i] = TPrepared{number, nullptr};
    ++preparedCount_;
    return nullptr;
}

std::string TTemplateProcessor::Evaluate(engine::TMatch& match) {
    const std::string_view templ = match.TemplateView(); // the match outlives the evaluation
    if (templ.empty()) {
        return {};
    }
    TXmlParser parser;
    // A replay reuses the part list of earlier evaluations; otherwise the source is scanned in
    // place as a view, without a copy.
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
    // Example: "  a \n b  " becomes " a b " here and "a b" after the trim below.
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
    // trimmed points into out itself; the tail is erased first, so the offset of its start, taken
    // against the unchanged front of the buffer, is still right for the second erase.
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
        std::uint16_t* mark = parser.PartMark();
        // A mark of 0 means the tag has not been resolved yet; once set, every later replay of
        // that part skips the lookup by name.
        TTemplateElement* handler = mark != nullptr && *mark != 0 ? marked_[*mark - 1u] : nullptr;
        if (handler == nullptr) {
            handler = &elements_->GetElement(parser.PartNameView());
            if (mark != nullptr) {
                // A handler already listed keeps its index, so marked_ holds each handler once; a
                // new one gets index equal to the old size, which is the slot push_back fills.
                const auto at = std::find(marked_.begin(), marked_.end(), handler);
                const auto index = static_cast<std::size_t>(at - marked_.begin());
                if (at == marked_.end()) {
                    marked_.push_back(handler);
                }
                *mark = static_cast<std::uint16_t>(index + 1);
            }
        }
        // The handler may read on through its own content and end tag, so the caller's loop
        // resumes after the whole element.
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
        // The extra byte covers the space the lines below may add, so the charge is never less
        // than what is appended.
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
    // An empty-element tag has no content and no end tag, so nothing more is read from the parser.
    if (parser.PartKind() == TPartKind::EmptyTag) {
        return {};
    }
    // Copied because the parser's name changes as soon as NextPart moves on.
    const std::string name = parser.PartName();
    return ProcessContentUntil(match, parser, name);
}

std::string TTemplateProcessor::ProcessContentUntil(engine::TMatch& match, TXmlParser& parser,
                                                    const std::string& name) {
    // At the limit the content is still consumed, so the caller's parser ends after the end tag
    // just as if it had been evaluated.
    if (nesting_ >= limits::kMaxXmlNesting) {
        // Deeper than any real template: the content is passed over without
        // recursion, so hostile nesting cannot exhaust the stack.
        SkipToEndTag(name, parser);
        return {};
    }
    TLevel level(nesting_);
    std::string out;
    while (parser.NextPart()) {
        // Content without its end tag runs to the end of the document, and what was read so far is
        // returned.
        if (parser.PartKind() == TPartKind::EndTag && parser.PartNameView() == name) {
            break;
        }
        ProcessPart(match, parser, false, out);
    }
    return out;
}

std::string TTemplateProcessor::Redirect(std::string_view text) {
    // Both limits give the empty text rather than raising, so a runaway srai loop shortens the
    // reply instead of ending it.
    if (redirecting_ >= limits::kMaxRedirectionDepth ||
        redirections_ >= limits::kMaxRedirectionsPerReply) {
        return {};
    }
    // Counted before the evaluation, so redirections made inside it already see this one as used.
    ++redirections_;
    TLevel level(redirecting_);
    const auto match = bot_.PatternMatcher.MatchInContext(text, bot_.Memory);
    return ProcessTemplate(*match);
}

// work_ only grows during a reply and is reset by the outermost ProcessTemplate; the message gives
// the limit in MiB by shifting out 20 bits.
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
    // Only text parts get the leading space.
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
    // Nested start tags of the same name are counted, so from the outer tag of <li><li></li></li>
    // the parser stops at the second </li>; with no matching end tag it stops at the document's
    // end.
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
    // Copied because skipping moves the parser off the tag whose name it is.
    const std::string name = parser.PartName();
    SkipToEndTag(name, parser);
}

// Runs at either end stay as one space each, e.g. "  a \t b " becomes " a b "; TrimSpaces removes
// them.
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

// Inner runs are kept as they are: "  a  b " becomes "a  b".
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
