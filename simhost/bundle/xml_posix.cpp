// The native host's XML: expat. Without an external entity handler expat reads
// no other file. The rule of xml_shape.cpp has refused a document type
// declaration and every namespace before expat sees the document; expat's own
// handlers refuse them again, in the same words, should one get through.
#include <expat.h>

#include "simhost/bundle/xml.h"

namespace sim::xml {
namespace {

struct Reader {
    XML_Parser parser;
    std::vector<Element>& elements;
    std::vector<int> open;
    std::string refused;
};

void refuse(Reader& reader, std::string why)
{
    if (!reader.refused.empty()) return;
    reader.refused = std::move(why);
    XML_StopParser(reader.parser, XML_FALSE);
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& reader = *static_cast<Reader*>(data);
    if (!reader.refused.empty()) return;
    if (namespaced(name)) return refuse(reader, namespaceRefusal("element", name));
    Element element;
    element.name = name;
    element.parent = reader.open.empty() ? -1 : reader.open.back();
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
        if (namespaced(a[0])) return refuse(reader, namespaceRefusal("attribute", a[0]));
        element.attributes.emplace_back(a[0], a[1]);
    }
    reader.elements.push_back(std::move(element));
    reader.open.push_back(static_cast<int>(reader.elements.size()) - 1);
}

// Expat may still report the end of an empty element whose start stopped it.
void XMLCALL endElement(void* data, const XML_Char*)
{
    auto& reader = *static_cast<Reader*>(data);
    if (reader.refused.empty()) reader.open.pop_back();
}

// Text is not kept.
void XMLCALL text(void*, const XML_Char*, int) {}

// Called at "<!DOCTYPE name", before anything it declares is read.
void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    refuse(*static_cast<Reader*>(data), doctypeRefusal());
}

}  // namespace

bool readElements(const std::string& bytes, std::vector<Element>& elements, std::string& error)
{
    elements.clear();
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return error = "out of memory", false;
    Reader reader{parser, elements, {}, {}};
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetCharacterDataHandler(parser, text);
    XML_SetStartDoctypeDeclHandler(parser, doctype);
    // The file's size is limited well below INT_MAX before it gets here.
    const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    if (!ok)
        error = !reader.refused.empty() ? reader.refused
                                        : std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " (line " +
                                              std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
    XML_ParserFree(parser);
    if (!ok) elements.clear();
    return ok;
}

}  // namespace sim::xml
