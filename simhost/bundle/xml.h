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

// Whether the document keeps within the bounds that both hosts hold it to
// before it is parsed (xml_shape.cpp): the length of names, values, text and
// comments, the attributes of an element, what its entities expand to, and no
// declaration that the two parsers read apart (attribute lists, parameter
// entities, namespaces). false and the reason when it does not.
bool checkShape(const std::string& bytes, std::string& error);

// The attribute's value, or "" when the element has none of that name.
inline std::string attribute(const Element& element, const std::string& name)
{
    for (const auto& [key, value] : element.attributes)
        if (key == name) return value;
    return {};
}

}  // namespace sim::xml
