#pragma once
// The element handlers and the factory that finds one by tag name. Handlers
// keep no state of their own; one object of each class serves every
// evaluation, and the factory owns them.

#include "core/aiml/XmlParser.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuzu::engine {
class TMatch;
}

namespace zuzu::aiml {

class TElementFactory;
class TTemplateProcessor;
struct TBotContext;

class TTemplateElement {
public:
    TTemplateElement(TElementFactory& factory, TTemplateProcessor& processor,
                     const TBotContext& bot)
        : factory_(factory), processor_(processor), bot_(bot) {}
    virtual ~TTemplateElement() = default;
    TTemplateElement(const TTemplateElement&) = delete;
    TTemplateElement& operator=(const TTemplateElement&) = delete;

    // Enters the names this handler serves into the factory. Each concrete
    // handler calls it from its constructor.
    virtual void Register() = 0;

    // Evaluates one occurrence of the element whose tag (start, empty-element
    // or end) the parser stands on. Leaves the parser on the last part it
    // consumed; the result takes the element's place in the reply.
    virtual std::string Process(engine::TMatch& match, TXmlParser& parser) = 0;

protected:
    TElementFactory& factory_;
    TTemplateProcessor& processor_;
    const TBotContext& bot_;
};

class TElementFactory {
public:
    TElementFactory() = default;
    TElementFactory(const TElementFactory&) = delete;
    TElementFactory& operator=(const TElementFactory&) = delete;

    // Takes ownership of a handler (which registered itself on construction)
    // and returns it.
    template <class T>
    T& Adopt(std::unique_ptr<T> handler) {
        T& ref = *handler;
        owned_.push_back(std::move(handler));
        return ref;
    }

    // Adds the pair unless the name, in any letter case, is already present:
    // the first registration stays.
    void RegisterElement(std::string_view name, TTemplateElement& handler);
    void SetDefaultElement(TTemplateElement& handler);
    // The handler registered under the name, found without regard to case,
    // else the default handler. Throws std::logic_error when neither exists.
    TTemplateElement& GetElement(std::string_view name) const;

    // The registered names in lookup order.
    std::vector<std::string> Names() const;

private:
    std::vector<std::pair<std::string, TTemplateElement*>> elements_; // sorted without case
    std::vector<std::pair<std::string, TTemplateElement*>> exact_;    // the same, sorted by bytes
    TTemplateElement* default_ = nullptr;
    std::vector<std::unique_ptr<TTemplateElement>> owned_;
};

} // namespace zuzu::aiml
