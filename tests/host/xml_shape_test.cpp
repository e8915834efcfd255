// The rule both hosts hold a PackageContents.xml to before parsing: each
// bound at its limit and one past it, each refusal and what it lets through,
// and that a document cut anywhere is measured to its end (a scan that lost
// its place would loop or refuse).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "simhost/bundle/xml.h"

namespace {

struct Shape {
    const char* what;
    std::string document;
    std::string refusal;  // a part of the reason, or empty when it passes
};

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string attributes(int count)
{
    std::string out = "<a";
    for (int i = 0; i < count; ++i) out += " a" + std::to_string(i) + "=''";
    return out + "/>";
}

// UTF-16 with its mark; '\x01' stands for e-acute.
std::string utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += c == '\x01' ? std::string("\xE9\0", 2) : std::string{c, '\0'};
    return out;
}

std::string elements(std::size_t count) { return "<a>" + repeated("<e/>", static_cast<int>(count - 1)) + "</a>"; }
std::string nested(int depth) { return repeated("<e>", depth) + repeated("</e>", depth); }
// count attributes in all, 100 to an element.
std::string documentAttributes(int count)
{
    std::string out = "<a>";
    for (; count > 0; count -= 100) out += attributes(std::min(count, 100));
    return out + "</a>";
}
// Attribute values of bytes in all, values of 1,000,000.
std::string valueBytes(std::size_t bytes)
{
    std::string out = "<a>";
    for (; bytes > 0; bytes -= std::min<std::size_t>(bytes, 1000000))
        out += "<e v='" + std::string(std::min<std::size_t>(bytes, 1000000), 'v') + "'/>";
    return out + "</a>";
}

const Shape shapes[] = {
    {"a plain document", "<?xml version='1.0'?><a b='1'><c/>text<!-- note --></a>", ""},
    {"an element with 100 attributes", attributes(100), ""},
    {"an element with 101 attributes", attributes(101), "more than 100 attributes"},
    {"a value of 1,000,000 characters", "<a b='" + std::string(1000000, 'v') + "'/>", ""},
    {"a value of 1,000,001 characters", "<a b='" + std::string(1000001, 'v') + "'/>", "a value of more than"},
    {"text of 1,000,000 characters", "<a>" + std::string(1000000, 't') + "</a>", ""},
    {"text of 1,000,001 characters", "<a>" + std::string(1000001, 't') + "</a>", "text of more than"},
    {"a comment of 1,000,000 characters", "<a><!--" + std::string(1000000, 'c') + "--></a>", ""},
    {"a comment of 1,000,001 characters", "<a><!--" + std::string(1000001, 'c') + "--></a>", "a comment of more than"},
    {"CDATA of 1,000,001 characters", "<a><![CDATA[" + std::string(1000001, 'c') + "]]></a>", "a CDATA section of more"},
    {"an instruction of 1,000,001 characters", "<a><?p " + std::string(999999, 'c') + "?></a>", "instruction of more"},
    {"a name of 10,000 characters", "<" + std::string(10000, 'n') + "/>", ""},
    {"a name of 10,001 characters", "<" + std::string(10001, 'n') + "/>", "a name of more than"},
    {"200,000 elements", elements(200000), ""},
    {"200,001 elements", elements(200001), "more than 200000 elements"},
    {"1,000,000 attributes", documentAttributes(1000000), ""},
    {"1,000,001 attributes", documentAttributes(1000001), "more than 1000000 attributes"},
    {"attribute values of 4,000,000 bytes", valueBytes(4000000), ""},
    {"attribute values of 4,000,001 bytes", valueBytes(4000001), "attribute values of more than 4000000 bytes"},
    {"UTF-16: values of 4,000,000 bytes, units outside ASCII three each",
     utf16("<a><e v='" + std::string(1000000, '\x01') + "'/><e v='" + std::string(1000000, 'v') + "'/></a>"), ""},
    {"UTF-16: values of 4,000,001 bytes, units outside ASCII three each",
     utf16("<a><e v='" + std::string(1000000, '\x01') + "'/><e v='" + std::string(1000000, 'v') + "' w='v'/></a>"),
     "attribute values of more than 4000000 bytes"},
    {"elements nested 257 deep", nested(257), ""},
    {"elements nested 258 deep", nested(258), "nested more than 257 deep"},
    {"references of every kind but declared ones", "<a b='" + repeated("&amp;&#65;&#x42;", 50000) + "'>&lt;</a>", ""},
    {"a document type declaration", "<!DOCTYPE a><a/>", "a document type declaration"},
    {"one inside a comment", "<a><!-- <!DOCTYPE a> --></a>", "a document type declaration"},
    {"a default namespace", "<a xmlns='urn:x'/>", "the attribute name xmlns, a namespace"},
    {"a namespace prefix declared", "<a xmlns:p='urn:x'/>", "the attribute name xmlns:p, a namespace"},
    {"a prefixed element", "<p:a/>", "the element name p:a, a namespace"},
    {"a prefixed attribute", "<a p:b='1'/>", "the attribute name p:b, a namespace"},
    {"a prefixed instruction", "<?p:i x?><a/>", "the instruction name p:i, a namespace"},
    {"a name outside ASCII", "<a\xC3\xA9/>", "outside ASCII"},
    {"a value outside ASCII", "<a b='\xC3\xA9'>\xC3\xA9</a>", ""},
    {"XML 1.1", "<?xml version='1.1'?><a/>", ""},
    {"XML 2.0", "<?xml version='2.0'?><a/>", "XML version 2.0"},
    {"an encoding neither reads alike", "<?xml version='1.0' encoding='windows-1252'?><a/>", "the encoding windows-1252"},
    {"UTF-16 declared in a file without its mark", "<?xml version='1.0' encoding='UTF-16'?><a/>", "declared as UTF-16"},
    {"UTF-8 declared in UTF-16", utf16("<?xml version='1.0' encoding='UTF-8'?><a/>"), "UTF-16 declared as UTF-8"},
    {"ISO-8859-1 declared after a UTF-8 mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a/>",
     "declared as ISO-8859-1"},
    {"a NUL", std::string("<a>\0</a>", 8), "a NUL character"},
    {"a NUL unit in UTF-16", utf16(std::string("<a>\0</a>", 8)), "a NUL character"},
    {"UTF-16 without its mark", std::string("<\0a\0/\0>\0", 8), "UTF-16 without its byte-order mark"},
    {"a lone high surrogate in UTF-16", std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18), "a lone surrogate"},
    {"a lone low surrogate in UTF-16", std::string("\xFF\xFE<\0a\0>\0\x00\xDC<\0/\0a\0>\0", 18), "a lone surrogate"},
    {"a surrogate pair in UTF-16", std::string("\xFF\xFE<\0a\0>\0\x3D\xD8\x00\xDE<\0/\0a\0>\0", 20), ""},
    {"EBCDIC", "\x4C\x6F\xA7\x94", "does not begin with '<'"},
    {"a byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", "a second byte-order mark"},
    {"UTF-16 with half a unit at its end", std::string("\xFF\xFE<\0a\0/\0>\0\n", 11), "half a unit"},
    {"UTF-16 with its mark twice", std::string("\xFF\xFE\xFF\xFE<\0a\0/\0>\0", 12), "a second byte-order mark"},
    {"UTF-16 counted in units", utf16("<a b='" + std::string(1000001, 'v') + "'/>"), "a value of more than"},
};

TEST(XmlShape, RefusesPastEachBoundAndPassesAtIt)
{
    for (const Shape& shape : shapes) {
        std::string error;
        const bool passed = sim::xml::checkShape(shape.document, error);
        if (shape.refusal.empty()) {
            EXPECT_TRUE(passed) << shape.what << ": " << error;
        } else {
            EXPECT_FALSE(passed) << shape.what;
            EXPECT_NE(error.find(shape.refusal), std::string::npos) << shape.what << ": " << error;
        }
    }
}

// Cut anywhere, a document with every kind of markup passes: the bounds are
// not met, and what is malformed is the parser's to say.
TEST(XmlShape, PassesADocumentCutAnywhere)
{
    const std::string document =
        "<?xml version=\"1.0\" encoding='UTF-8'?>\n<!-- c ]> -->"
        "<?pi x?>\n<a b=\"&amp;\" c='d>'><![CDATA[<x>]]><!-- <y> --><?p q?>&#65;t<e/></a>\n";
    for (std::size_t length = 0; length <= document.size(); ++length) {
        std::string error;
        EXPECT_TRUE(sim::xml::checkShape(document.substr(0, length), error)) << length << ": " << error;
    }
}

}  // namespace
