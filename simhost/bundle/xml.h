// The one view of XML that the autoloader reads: the elements of a document
// and their attributes. A platform parser does the reading (xml_posix: expat;
// xml_win: MSXML 6), so that a PackageContents.xml is accepted or refused as a
// conforming parser accepts or refuses it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sim::xml {

struct Element {
    std::string name;                                             // as written, prefix and all
    std::vector<std::pair<std::string, std::string>> attributes;  // UTF-8, references resolved
    int parent = -1;                                              // index in the list, -1 for the root
};

// The elements of a document, given as the bytes of its file (any encoding
// both parsers read, with or without a byte-order mark), in document order.
// Text, comments, processing instructions and the DOCTYPE are not kept; no
// external entity or DTD is ever fetched. A document that is not well-formed
// gives false and the parser's reason.
bool readElements(const std::string& bytes, std::vector<Element>& elements, std::string& error);

// Whether the document keeps to the rule that both hosts hold it to before it
// is parsed (xml_shape.cpp): no document type declaration, no namespace, no
// name outside ASCII, an encoding both parsers read alike, and bounds on its
// names, values, text and comments, attributes, elements and depth. false and
// the reason when it does not.
bool checkShape(const std::string& bytes, std::string& error);

// The refusals of the rule that a parser may also meet (each host looks again
// at what it parsed), in the same words on both hosts.
inline std::string doctypeRefusal()
{
    return "a document type declaration (<!DOCTYPE), which a PackageContents.xml does not have";
}
// A name as a refusal shows it: its first 40 units, ASCII only.
inline std::string shownName(const std::string& name)
{
    std::string out;
    for (char c : name.substr(0, 40)) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return name.size() > 40 ? out + "..." : out;
}
inline std::string namespaceRefusal(const std::string& what, const std::string& name)
{
    return "the " + what + " name " + shownName(name) + ", a namespace, which a PackageContents.xml does not have";
}
// Whether a name as a parser gives it has a prefix or declares a namespace.
inline bool namespaced(const std::string& name) { return name.find(':') != std::string::npos || name == "xmlns"; }

// The attribute's value, or "" when the element has none of that name.
inline std::string attribute(const Element& element, const std::string& name)
{
    for (const auto& [key, value] : element.attributes)
        if (key == name) return value;
    return {};
}

}  // namespace sim::xml
