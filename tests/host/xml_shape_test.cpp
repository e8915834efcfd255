// The bounds both hosts hold a PackageContents.xml to before parsing: what
// each refuses and what it lets through, and that a document cut anywhere is
// measured to its end (a scan that lost its place would loop or refuse).
#include <gtest/gtest.h>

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

const std::string entity = "<!DOCTYPE a [<!ENTITY e \"" + std::string(1000, 'x') + "\">]>";

const Shape shapes[] = {
    {"a plain document", "<?xml version='1.0'?><a b='1'><c/>text<!-- note --></a>", ""},
    {"an element with 100 attributes", attributes(100), ""},
    {"an element with 101 attributes", attributes(101), "more than 100 attributes"},
    {"a value of 1,000,000 characters", "<a b='" + std::string(1000000, 'v') + "'/>", ""},
    {"a value of 1,000,001 characters", "<a b='" + std::string(1000001, 'v') + "'/>", "a value of more than"},
    {"text of 1,000,001 characters", "<a>" + std::string(1000001, 't') + "</a>", "text of more than"},
    {"a comment of 1,000,001 characters", "<a><!--" + std::string(1000001, 'c') + "--></a>", "a comment of more than"},
    {"a name of 10,001 characters", "<" + std::string(10001, 'n') + "/>", "a name of more than"},
    {"1,000 references to 1,000 characters", entity + "<a b='" + repeated("&e;", 1000) + "'/>", ""},
    {"1,049 references to 1,000 characters", entity + "<a b='" + repeated("&e;", 1049) + "'/>", "entities that expand"},
    {"references in text count too", entity + "<a>" + repeated("&e;", 1049) + "</a>", "entities that expand"},
    {"an entity that refers to itself", "<!DOCTYPE a [<!ENTITY e '&e;'>]><a b='&e;'/>", "entities that expand"},
    {"predefined entities and character references", "<a b='" + repeated("&amp;&#65;", 100000) + "'/>", ""},
    {"a default namespace", "<a xmlns='urn:x'/>", "namespace declaration (xmlns)"},
    {"a namespace prefix declared", "<a xmlns:p='urn:x'/>", "namespace declaration (xmlns:p)"},
    {"an attribute-list declaration", "<!DOCTYPE a [<!ATTLIST a b CDATA 'c'>]><a/>", "attribute-list declaration"},
    {"one behind a value that holds ']>'", "<!DOCTYPE a [<!ENTITY e ']>'><!ATTLIST a b CDATA 'c'>]><a/>",
     "attribute-list declaration"},
    {"one behind a comment that holds ']>'", "<!DOCTYPE a [<!-- ]> --><!ATTLIST a b CDATA 'c'>]><a/>",
     "attribute-list declaration"},
    {"a parameter entity", "<!DOCTYPE a [<!ENTITY % p '<!ATTLIST a b CDATA \"c\">'>%p;]><a/>", "parameter entity"},
    {"a declaration in an entity's value", "<!DOCTYPE a [<!ENTITY e '<!ATTLIST a b CDATA \"c\">'>]><a/>",
     "a declaration inside the value"},
    {"a byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", "a second byte-order mark"},
    {"UTF-16 with half a unit at its end", std::string("\xFF\xFE<\0a\0/\0>\0\n", 11), "half a unit"},
    {"UTF-16 with its mark twice", std::string("\xFF\xFE\xFF\xFE<\0a\0/\0>\0", 12), "a second byte-order mark"},
    {"UTF-16 counted in units", std::string("\xFF\xFE", 2) + [] {
         std::string out;
         for (char c : "<a b='" + std::string(1000001, 'v') + "'/>") out += std::string{c, '\0'};
         return out;
     }(), "a value of more than"},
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
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM 'x.dtd' [<!ENTITY e \"v&amp;\"><!ELEMENT a ANY><!-- c ]> -->"
        "<?pi x?><!NOTATION n SYSTEM 'n'>]>\n<a b=\"&e;\" c='d'><![CDATA[<x>]]><!-- <y> --><?p q?>&e;t</a>\n";
    for (std::size_t length = 0; length <= document.size(); ++length) {
        std::string error;
        EXPECT_TRUE(sim::xml::checkShape(document.substr(0, length), error)) << length << ": " << error;
    }
}

}  // namespace
