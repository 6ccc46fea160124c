/*
 * Implements each template element handler and the factory that builds them. A handler is called
 * with the parser on the element's tag. It reads attributes there, then either evaluates the
 * content through the template processor or skips the element, and returns the text that replaces
 * the element in the reply. Handlers read and write the bot's memory, redirect requests through
 * the processor and load knowledge through the AIML loader. Between calls, the random handler also
 * keeps a generator and the last item chosen for each list.
 */
#include "core/aiml/Elements.h"

#include "core/aiml/AIMLLoader.h"
#include "core/aiml/BotContext.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/engine/Match.h"
#include "text/Limits.h"
#include "text/NoCase.h"
#include "text/ReplyTags.h"

#include <climits>
#include <functional>
#include <ios>
#include <vector>

namespace zuzu::aiml {
namespace {

// Compares the name byte for byte, so these checks of li, random, get and the like match only tags
// written exactly in that case, unlike the case-blind factory lookup.
bool IsTag(const TXmlParser& parser, TPartKind kind, std::string_view name) {
    return parser.PartKind() == kind && parser.PartNameView() == name;
}

// Consumes the parts up to and including the next end tag of the name,
// without counting nesting.
void SkipToNextEndTag(std::string_view name, TXmlParser& parser) {
    // For example, in <get>a<get>b</get>c</get> it stops at the first </get>, leaving c and the
    // outer end tag unread.
    while (parser.NextPart()) {
        if (IsTag(parser, TPartKind::EndTag, name)) {
            return;
        }
    }
}

std::string Attribute(const TXmlParser& parser, std::string_view name) {
    return parser.PartAttributes().Value(name);
}

// Built piece by piece: GCC 12 warns falsely about chained string
// concatenation with literals at -O2.
[[noreturn]] void ThrowBadIndex(std::string_view element, std::string_view written,
                                std::string_view problem) {
    // Gives, for example, "The star index '0' is below 1".
    std::string message = "The ";
    message.append(element).append(" index '").append(written).append("' ").append(problem);
    throw TTemplateError(message);
}

} // namespace

// Accepts surrounding XML spaces and one sign, so " +12 " gives 12, while "", "-" and "1.5" give
// nullopt.
std::optional<int> ParseWholeNumber(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range is one wider, so INT_MIN
    // itself is read without overflow.
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // For "-2147483648", value reaches exactly INT_MIN, passes this check and is returned as
        // is. For "2147483648", the same value fails the positive-range check below.
        value = value * 10 - (c - '0');
        if (value < static_cast<long long>(INT_MIN)) {
            return std::nullopt;
        }
    }
    if (!negative) {
        if (value < -static_cast<long long>(INT_MAX)) {
            return std::nullopt;
        }
        value = -value;
    }
    return static_cast<int>(value);
}

std::unique_ptr<TElementFactory> CreateElementFactory(TTemplateProcessor& processor,
                                                      const TBotContext& bot) {
    // Each constructor registers its own names, and a repeated name keeps its first registration,
    // so this order decides any overlap.
    auto factory = std::make_unique<TElementFactory>();
    TElementFactory& f = *factory;
    f.Adopt(std::make_unique<TBotElement>(f, processor, bot));
    f.Adopt(std::make_unique<TDefaultElement>(f, processor, bot));
    f.Adopt(std::make_unique<TGetElement>(f, processor, bot));
    f.Adopt(std::make_unique<TxStarElement>(f, processor, bot));
    f.Adopt(std::make_unique<TLearnElement>(f, processor, bot));
    f.Adopt(std::make_unique<TSetElement>(f, processor, bot));
    f.Adopt(std::make_unique<TSrElement>(f, processor, bot));
    f.Adopt(std::make_unique<TThinkElement>(f, processor, bot));
    f.Adopt(std::make_unique<TSraiElement>(f, processor, bot));
    f.Adopt(std::make_unique<TRandomElement>(f, processor, bot));
    f.Adopt(std::make_unique<TConditionElement>(f, processor, bot));
    f.Adopt(std::make_unique<TBrElement>(f, processor, bot));
    f.Adopt(std::make_unique<TCaseElement>(f, processor, bot));
    f.Adopt(std::make_unique<TThatElement>(f, processor, bot));
    f.Adopt(std::make_unique<TVersionElement>(f, processor, bot));
    f.Adopt(std::make_unique<TidElement>(f, processor, bot));
    f.Adopt(std::make_unique<TSizeElement>(f, processor, bot));
    f.Adopt(std::make_unique<TDateElement>(f, processor, bot));
    f.Adopt(std::make_unique<TGossipElement>(f, processor, bot));
    f.Adopt(std::make_unique<TInputElement>(f, processor, bot));
    f.Adopt(std::make_unique<TSubstElement>(f, processor, bot));
    f.Adopt(std::make_unique<TJScriptElement>(f, processor, bot));
    f.Adopt(std::make_unique<TSystemElement>(f, processor, bot));
    f.Adopt(std::make_unique<TforgetElement>(f, processor, bot));
    return factory;
}

// ---------------------------------------------------------------------------
// bot, default, get, set

void TBotElement::Register() {
    factory_.RegisterElement("bot", *this);
}

std::string TBotElement::Process(engine::TMatch&, TXmlParser& parser) {
    // The parser is not advanced, even when it stands on a start tag.
    return bot_.Memory.GetBotProperty(Attribute(parser, "name"));
}

void TDefaultElement::Register() {
    factory_.SetDefaultElement(*this);
}

std::string TDefaultElement::Process(engine::TMatch&, TXmlParser& parser) {
    // Copies the current part's source text into the reply, so an unknown tag is echoed rather
    // than dropped.
    return std::string(parser.RawSource(parser.PartBegin(), parser.PartEnd() + 1));
}

void TGetElement::Register() {
    factory_.RegisterElement("get", *this);
}

std::string TGetElement::Process(engine::TMatch& match, TXmlParser& parser) {
    std::string value = bot_.Memory.GetVar(Attribute(parser, "name"));
    // For an empty-element or end tag, the result is the variable as stored, possibly empty.
    if (parser.PartKind() != TPartKind::StartTag) {
        return value;
    }
    // A variable that is set wins, and the default content is skipped without being evaluated.
    if (!value.empty()) {
        SkipToNextEndTag("get", parser);
        return value;
    }
    // The content is the default value.
    return processor_.ProcessContent(match, parser);
}

void TSetElement::Register() {
    factory_.RegisterElement("set", *this);
}

std::string TSetElement::Process(engine::TMatch& match, TXmlParser& parser) {
    const std::string name = Attribute(parser, "name");
    // Content "  a   b " is stored and returned as "a b". The content is evaluated before the
    // store, so a get of the same name inside it reads the old value.
    std::string value = TrimSpaces(CollapseSpaces(processor_.ProcessContent(match, parser)));
    bot_.Memory.SetVar(name, value);
    return value;
}

// ---------------------------------------------------------------------------
// star, thatstar, topicstar

void TxStarElement::Register() {
    factory_.RegisterElement("star", *this);
    factory_.RegisterElement("thatstar", *this);
    factory_.RegisterElement("topicstar", *this);
}

std::string TxStarElement::Process(engine::TMatch& match, TXmlParser& parser) {
    // A stray end tag yields nothing.
    if (parser.PartKind() == TPartKind::EndTag) {
        return {};
    }
    int section = 0;
    // Case-blind because the factory also routes forms such as 'THATSTAR' here. The sections are 0
    // for star, 1 for thatstar and 2 for topicstar.
    if (text::EqualsNoCase(parser.PartName(), "thatstar")) {
        section = 1;
    } else if (text::EqualsNoCase(parser.PartName(), "topicstar")) {
        section = 2;
    }
    const std::string written = Attribute(parser, "index");
    // No index means 1. "0" and "-1" parse but fail the check below, while "x" fails the parse;
    // both cases throw TTemplateError.
    const std::optional<int> index = written.empty() ? 1 : ParseWholeNumber(written);
    if (!index) {
        ThrowBadIndex(parser.PartName(), written, "is not a whole number");
    }
    if (*index < 1) {
        ThrowBadIndex(parser.PartName(), written, "is below 1");
    }
    return TrimSpaces(match.StarView(section, *index));
}

// ---------------------------------------------------------------------------
// sr, srai, think, learn

void TSrElement::Register() {
    factory_.RegisterElement("sr", *this);
}

std::string TSrElement::Process(engine::TMatch& match, TXmlParser& parser) {
    // Always redirects the first star of section 0; the content of <sr>...</sr> is skipped without
    // being evaluated.
    std::string reply = processor_.Redirect(match.StarView(0, 1));
    if (parser.PartKind() == TPartKind::StartTag) {
        SkipToNextEndTag("sr", parser);
    }
    return reply;
}

void TThinkElement::Register() {
    factory_.RegisterElement("think", *this);
}

std::string TThinkElement::Process(engine::TMatch& match, TXmlParser& parser) {
    // Evaluated only for its side effects, such as sets; the text is discarded.
    processor_.ProcessContent(match, parser);
    return {};
}

void TSraiElement::Register() {
    factory_.RegisterElement("srai", *this);
}

std::string TSraiElement::Process(engine::TMatch& match, TXmlParser& parser) {
    TTemplateProcessor& processor = processor_;
    const std::string request = processor.ProcessContent(match, parser);
    // With empty content, srai acts like sr and redirects the first star.
    return processor.Redirect(request.empty() ? match.StarView(0, 1) : request);
}

void TLearnElement::Register() {
    factory_.RegisterElement("learn", *this);
}

std::string TLearnElement::Process(engine::TMatch& match, TXmlParser& parser) {
    if (parser.PartKind() == TPartKind::EmptyTag) {
        return {};
    }
    std::string spec = processor_.ProcessContent(match, parser);
    // Whitespace-only content loads nothing but is still returned. A spec that does load is
    // returned too, so the spec text appears in the reply either way.
    if (TrimSpaces(spec).empty()) {
        return spec;
    }
    // A loader of its own: loading keeps its state on the loader, and the
    // learn may run inside a load's reply.
    TAIMLLoader(bot_).LoadFiles(spec);
    return spec;
}

// ---------------------------------------------------------------------------
// random

TRandomElement::TRandomElement(TElementFactory& factory, TTemplateProcessor& processor,
                               const TBotContext& bot)
    : TTemplateElement(factory, processor, bot) {
    // The seed is the XOR of the wall clock's tick count and the steady clock's milliseconds.
    generator_.seed(static_cast<std::uint64_t>(bot.Clock.WallNow().time_since_epoch().count()) ^
                    static_cast<std::uint64_t>(bot.Clock.SteadyMs()));
    // Called here because the base constructor does not register.
    Register();
}

void TRandomElement::Register() {
    factory_.RegisterElement("random", *this);
}

std::string TRandomElement::Process(engine::TMatch& match, TXmlParser& parser) {
    // A stray end tag has no items of its own; reading on from it would take
    // the items of a later random.
    if (parser.PartKind() == TPartKind::EndTag) {
        return {};
    }
    std::vector<std::size_t>& items = items_;
    items.clear();
    // The text from here to the position after the list identifies this list below.
    const std::size_t bodyStart = parser.PartEnd();
    if (parser.PartKind() == TPartKind::StartTag) {
        while (parser.NextPart()) {
            if (IsTag(parser, TPartKind::StartTag, "li")) {
                // Records where each li's content begins; SkipElement then steps over that content
                // without evaluating it.
                items.push_back(parser.PartEnd());
                SkipElement(parser);
            } else if (IsTag(parser, TPartKind::EndTag, "random")) {
                break;
            }
        }
    }
    // Also reached by an empty <random/>, or by a body that holds no lower-case li start tag.
    if (items.empty()) {
        throw TTemplateError("A random element has no li items");
    }
    const std::size_t after = parser.PartEnd();
    std::size_t index = 0;
    if (items.size() > 1) {
        const std::string_view body = parser.Document().substr(bodyStart, after - bodyStart);
        // Lists are told apart by a hash of their body text, so identical lists share one
        // remembered choice. The whole map is emptied when it reaches the limit.
        const std::size_t key = std::hash<std::string_view>{}(body);
        if (lastChoice_.size() >= limits::kMaxRememberedRandomChoices) {
            lastChoice_.clear();
        }
        // A new entry stores items.size(), which marks that no earlier choice exists.
        const auto [last, fresh] = lastChoice_.try_emplace(key, items.size());
        // Drawn from the items but the last one chosen: the draw skips it.
        const bool skip = !fresh && last->second < items.size();
        // With 3 items and a last choice of 1, pick draws 0 or 1. 0 stays 0 and 1 becomes 2, so
        // item 1 is not chosen twice in a row. A stored choice at or past the current count
        // disables the skip.
        std::uniform_int_distribution<std::size_t> pick(0, items.size() - (skip ? 2 : 1));
        index = pick(generator_);
        if (skip && index >= last->second) {
            ++index;
        }
        last->second = index;
    }
    const std::size_t chosen = items[index];
    if (items.capacity() > 1024) {
        std::vector<std::size_t>().swap(items); // a hostile list is not kept
    }
    // Moves the parser to the chosen item's content and evaluates it up to its li end tag.
    parser.SetPartEnd(chosen);
    std::string result = processor_.ProcessContentUntil(match, parser, "li");
    // Only ever forwards: an item left open has already evaluated what
    // follows the random, and going back would run it a second time.
    if (parser.PartEnd() < after) {
        parser.SetPartEnd(after);
    }
    return result;
}

// ---------------------------------------------------------------------------
// condition

void TConditionElement::Register() {
    factory_.RegisterElement("condition", *this);
}

std::string TConditionElement::Process(engine::TMatch& match, TXmlParser& parser) {
    engine::TMemory& memory = bot_.Memory;
    TTemplateProcessor& processor = processor_;
    const std::string name = Attribute(parser, "name");
    const std::string value = Attribute(parser, "value");
    const bool hasValue = parser.PartAttributes().Has("value");

    // The first form has name and value on the condition itself. The value may be empty, so
    // value="" matches when GetVar returns an empty string.
    if (!name.empty() && hasValue) {
        if (memory.GetVar(name) == value) {
            return processor.ProcessContent(match, parser);
        }
        SkipElement(parser);
        return {};
    }
    // Has no name attribute, and a value attribute that is present and empty.
    if (!value.empty()) { // a value to compare with no variable named
        SkipElement(parser);
        return {};
    }
    // With no name or value on the tag, an empty-element or end tag yields nothing.
    if (parser.PartKind() != TPartKind::StartTag) {
        return {};
    }
    // Read once. When the condition names a variable, each li value is compared with it: for
    // mood="happy", <li value="sad"> is skipped and <li value="happy"> is evaluated.
    const std::string variable = name.empty() ? std::string() : memory.GetVar(name);
    while (parser.NextPart()) {
        const TPartKind kind = parser.PartKind();
        if (kind == TPartKind::EndTag && parser.PartNameView() == "condition") {
            return {};
        }
        if ((kind != TPartKind::StartTag && kind != TPartKind::EmptyTag) ||
            parser.PartNameView() != "li") {
            continue;
        }
        const TXmlAttributes& attributes = parser.PartAttributes();
        const std::string itemValue = attributes.Value("value");
        // An li with no attributes is chosen whenever it is reached, so it acts as a default only
        // when placed last. An li with exactly two attributes compares the variable it names
        // itself.
        const bool chosen =
            attributes.Count() == 0 ||
            (attributes.Count() == 2 && memory.GetVar(attributes.Value("name")) == itemValue) ||
            (!name.empty() && variable == itemValue);
        if (!chosen) {
            SkipElement(parser);
            continue;
        }
        std::string result = processor.ProcessContent(match, parser);
        // Only the first chosen li is evaluated; the rest of the list is consumed.
        SkipToEndTag("condition", parser);
        return result;
    }
    // Reached only when the document ends before </condition>.
    return {};
}

// ---------------------------------------------------------------------------
// forget, br, case

void TforgetElement::Register() {
    factory_.RegisterElement("forget", *this);
}

std::string TforgetElement::Process(engine::TMatch&, TXmlParser& parser) {
    // Any content is skipped without being evaluated, and then every variable is cleared.
    SkipElement(parser);
    bot_.Memory.ClearVars();
    return {};
}

void TBrElement::Register() {
    factory_.RegisterElement("br", *this);
}

std::string TBrElement::Process(engine::TMatch&, TXmlParser&) {
    // Stands for a line break as a single space and leaves the parser where it is.
    return " ";
}

void TCaseElement::Register() {
    factory_.RegisterElement("uppercase", *this);
    factory_.RegisterElement("lowercase", *this);
    factory_.RegisterElement("formal", *this);
    factory_.RegisterElement("sentence", *this);
}

std::string TCaseElement::Process(engine::TMatch& match, TXmlParser& parser) {
    const std::string name = parser.PartName();
    // Spaces are collapsed before any case change, so "hello   world" becomes "hello world".
    std::string text = CollapseSpaces(processor_.ProcessContent(match, parser));
    if (text::EqualsNoCase(name, "uppercase")) {
        return text::UpperCase(text);
    }
    if (text::EqualsNoCase(name, "lowercase")) {
        return text::LowerCase(text);
    }
    // The upper-case form of a character is read from the upper-cased copy
    // at the same position; double-byte characters have none and stay whole.
    const std::string upper = text::UpperCase(text);
    if (text.empty()) {
        return text;
    }
    // "hello world" becomes "Hello World", with the first character and each one after a space
    // taken from the upper-cased copy. sentence gives "Hello world".
    if (text::EqualsNoCase(name, "formal")) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i == 0 || text[i - 1] == ' ') {
                text[i] = upper[i];
            }
        }
    } else if (text::EqualsNoCase(name, "sentence")) {
        text[0] = upper[0];
    }
    return text;
}

// ---------------------------------------------------------------------------
// that, input, person

void TThatElement::Register() {
    factory_.RegisterElement("that", *this);
    factory_.RegisterElement("justbeforethat", *this);
    factory_.RegisterElement("botsaid", *this);
}

std::string TThatElement::Process(engine::TMatch&, TXmlParser& parser) {
    std::string result;
    // Any attribute, such as an index, makes the result empty.
    if (parser.PartAttributes().Count() == 0) {
        result = text::EqualsNoCase(parser.PartName(), "justbeforethat")
                     ? bot_.Memory.GetVarAt("that", 1)
                     : bot_.Memory.GetVar("that");
    }
    SkipElement(parser);
    return result;
}

void TInputElement::Register() {
    factory_.RegisterElement("input", *this);
    factory_.RegisterElement("justthat", *this);
    factory_.RegisterElement("beforethat", *this);
}

std::string TInputElement::Process(engine::TMatch&, TXmlParser& parser) {
    // The name and index are read before SkipElement moves the parser off the tag.
    const std::string name = parser.PartName();
    const std::string written = Attribute(parser, "index");
    SkipElement(parser);
    engine::TMemory& memory = bot_.Memory;
    if (text::EqualsNoCase(name, "justthat")) {
        return memory.GetVarAt("input", 1);
    }
    if (text::EqualsNoCase(name, "beforethat")) {
        return memory.GetVarAt("input", 2);
    }
    // index n reads history slot n - 1, so <input/> gives slot 0, and index="2" gives slot 1, the
    // same as justthat.
    int index = 1;
    if (!written.empty()) {
        const std::optional<int> parsed = ParseWholeNumber(written);
        if (!parsed) {
            ThrowBadIndex("input", written, "is not a whole number");
        }
        index = *parsed;
    }
    // Nothing writes an index below 0, and index - 1 would overflow at the
    // bottom of the range.
    if (index < 1) {
        return {};
    }
    return memory.GetVarAt("input", index - 1);
}

void TSubstElement::Register() {
    factory_.RegisterElement("person", *this);
    factory_.RegisterElement("person2", *this);
    factory_.RegisterElement("gender", *this);
}

std::string TSubstElement::Process(engine::TMatch& match, TXmlParser& parser) {
    // Only the empty-element form yields text, which is the first star of section 0 as GetStar
    // returns it. A start or end tag yields nothing here.
    if (parser.PartKind() != TPartKind::EmptyTag) {
        return {};
    }
    return match.GetStar(0, 1);
}

// ---------------------------------------------------------------------------
// version, id, size, date, gossip

void TVersionElement::Register() {
    factory_.RegisterElement("version", *this);
    factory_.RegisterElement("getversion", *this);
}

std::string TVersionElement::Process(engine::TMatch&, TXmlParser& parser) {
    SkipElement(parser);
    return "Quenbot v1.5";
}

void TidElement::Register() {
    factory_.RegisterElement("id", *this);
    factory_.RegisterElement("get_ip", *this);
}

std::string TidElement::Process(engine::TMatch&, TXmlParser& parser) {
    SkipElement(parser);
    return "0";
}

void TSizeElement::Register() {
    factory_.RegisterElement("size", *this);
    factory_.RegisterElement("getsize", *this);
}

std::string TSizeElement::Process(engine::TMatch&, TXmlParser& parser) {
    SkipElement(parser);
    // The matcher's category count, as decimal text.
    return std::to_string(bot_.PatternMatcher.CategoryCount());
}

void TDateElement::Register() {
    factory_.RegisterElement("date", *this);
}

std::string TDateElement::Process(engine::TMatch&, TXmlParser& parser) {
    SkipElement(parser);
    // Today's date in the formatter's short form, read from the bot's clock.
    return bot_.DateTimeFormatter.ShortDate(bot_.Clock.WallNow());
}

void TGossipElement::Register() {
    factory_.RegisterElement("gossip", *this);
}

std::string TGossipElement::Process(engine::TMatch& match, TXmlParser& parser) {
    std::string remark = processor_.ProcessContent(match, parser);
    // An empty Folder leaves the relative name gossip.log, which resolves against the process's
    // working folder. The evaluated content is both appended there and returned.
    const std::filesystem::path file = bot_.Folder / "gossip.log";
    try {
        text::AppendLine(file.string(), remark);
    } catch (const std::ios_base::failure& e) {
        // Only stream failures become template errors; any other exception passes through.
        throw TTemplateError(std::string("Cannot write gossip.log: ") + e.what());
    }
    return remark;
}

// ---------------------------------------------------------------------------
// javascript, system

void TJScriptElement::Register() {
    factory_.RegisterElement("javascript", *this);
}

std::string TJScriptElement::Process(engine::TMatch&, TXmlParser& parser) {
    // The content is skipped and never evaluated. alt stands in for it and is empty when absent.
    std::string alt = Attribute(parser, "alt");
    SkipElement(parser);
    return alt;
}

void TSystemElement::Register() {
    factory_.RegisterElement("system", *this);
}

std::string TSystemElement::Process(engine::TMatch&, TXmlParser& parser) {
    std::string alt = Attribute(parser, "alt");
    // With an alt, the element is skipped and alt stands in. Without one, the parser stays on the
    // tag and an empty string is returned.
    if (!alt.empty()) {
        SkipElement(parser);
    }
    return alt;
}

} // namespace zuzu::aiml
