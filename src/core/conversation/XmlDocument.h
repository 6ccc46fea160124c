#pragma once
// A whole XML document held as a tree for rewriting, byte for byte where it
// is not changed: text is neither decoded nor re-encoded (GBK stays GBK),
// references stay as written, and only white space that separates elements
// is dropped. Used where the program writes knowledge files.

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace zuzu::conversation {

class TRawXmlDocument {
public:
    // False, with a message for the owner (UTF-8) naming the line and
    // column, when the bytes are not one well-formed element with its
    // prolog.
    bool Load(std::string_view bytes, std::string& error);
    pugi::xml_node Root() const { return doc_.document_element(); }
    // The document again. Text added to it must already be escaped and in
    // the document's encoding. False when the result would not read back.
    bool Save(std::string& out, std::string& error);

private:
    pugi::xml_document doc_;
    bool byteOrderMark_ = false;
};

} // namespace zuzu::conversation
