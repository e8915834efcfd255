// The plain rule that both hosts hold a document to before their parser sees
// it, so that both give it one verdict, and in time in proportion to the file.
//
// A PackageContents.xml has no document type declaration, no namespace and
// no name outside ASCII: a document with any of these is refused, whatever
// else it holds. With no DTD there is no entity but the five predefined ones,
// and no attribute default: what the two parsers read apart (libxml2 under
// Wine's MSXML, expat natively) is gone with it. The encoding is told from the
// byte-order mark and the XML declaration alone, and must be one that both
// read as the same characters.
//
// The rest are bounds, each far beyond a real document (a few KiB) and below
// what either parser or Wine's MSXML takes in time or refuses of its own:
// libxml2 compares an element's attributes pairwise; Wine's MSXML refuses a
// document whose attribute values come to about 9 MB, and takes seconds for
// every 100,000 elements or attributes of names of their own.
//
// One pass over the units of the document, no recursion, nothing kept but
// counts. It tells markup apart only as far as it needs to: once there is no
// DTD, XML's markup is text, comments, CDATA, instructions and tags, each ended
// by a fixed string or by '>' outside quotes. What is malformed is the
// parser's to refuse.
#include <algorithm>
#include <cstdint>

#include "simhost/bundle/xml.h"

namespace sim::xml {
namespace {

constexpr std::size_t maxNameUnits = 10000;        // libxml2: 50,000
constexpr std::size_t maxRunUnits = 1000000;       // a value, text, comment, CDATA or instruction; libxml2: 10 MB
constexpr std::size_t maxAttributes = 100;         // on one element
constexpr std::size_t maxDepth = 257;              // elements open, the root among them: libxml2's limit
constexpr std::size_t maxElements = 200000;        // in the document
constexpr std::size_t maxDocumentAttributes = 1000000;
constexpr std::uint64_t maxValueBytes = 4000000;   // all attribute values, in UTF-8; Wine's MSXML: about 9 MB

// What a unit outside ASCII becomes: all that the rule needs to know of it.
constexpr char other = '\x80';

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

struct Units {
    std::string text;   // one char per unit: ASCII as it is, anything else `other`
    bool utf8 = true;   // whether a unit outside ASCII is one byte of UTF-8 (else up to three)
    bool utf16 = false;
    bool marked = false;  // a byte-order mark
};

// The document as one char per unit of its encoding, or why it is refused:
// UTF-16 only with its byte-order mark, whole units and no lone surrogate, and
// nothing that would make a parser guess another encoding (a NUL, EBCDIC).
bool decode(const std::string& bytes, Units& units, std::string& error)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const bool little = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    const bool big = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
    if (!little && !big) {
        const bool marked = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
        if (marked && bytes.compare(3, 3, "\xEF\xBB\xBF") == 0) return error = "a second byte-order mark", false;
        if (bytes.size() >= 2 && ((bytes[0] == '<' && bytes[1] == '\0') || (bytes[0] == '\0' && bytes[1] == '<')))
            return error = "UTF-16 without its byte-order mark", false;
        if (bytes.find('\0') != std::string::npos) return error = "a NUL character", false;
        units.text = marked ? bytes.substr(3) : bytes;
        units.marked = marked;
        for (char& c : units.text)
            if (!ascii(c)) c = other;
        return true;
    }
    if (bytes.size() % 2 != 0) return error = "UTF-16 that ends in half a unit", false;
    units.utf8 = false;
    units.utf16 = units.marked = true;
    units.text.clear();
    units.text.reserve(bytes.size() / 2);
    bool high = false;  // the unit before was a high surrogate
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
        if (i == 2 && unit == 0xFEFF) return error = "a second byte-order mark", false;
        if (unit == 0) return error = "a NUL character", false;
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF, isLow = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high != isLow) return error = "a lone surrogate in UTF-16", false;
        high = isHigh;
        units.text += unit < 0x80 ? static_cast<char>(unit) : other;
    }
    if (high) return error = "a lone surrogate in UTF-16", false;
    return true;
}

bool sameText(const std::string& a, const char* b)
{
    const std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20) || !ascii(a[i])) return false;
    return true;
}

// The XML declaration, if the document begins with one: its version must be
// 1.x, and its encoding one that both parsers read (and that agrees with the
// byte-order mark). A part of it that cannot be told is the parser's to refuse.
bool declaration(Units& units, std::string& error)
{
    const std::string& t = units.text;
    if (t.compare(0, 5, "<?xml") != 0 || t.size() < 6 || !blank(t[5])) return true;
    const std::size_t end = std::min(t.find("?>"), t.size());
    std::string version, encoding;
    bool encodingSeen = false;
    for (std::size_t at = 5; at < end;) {
        while (at < end && blank(t[at])) ++at;
        const std::size_t from = at;
        while (at < end && !blank(t[at]) && t[at] != '=') ++at;
        const std::string name = t.substr(from, at - from);
        while (at < end && blank(t[at])) ++at;
        if (at >= end || t[at] != '=') break;
        ++at;
        while (at < end && blank(t[at])) ++at;
        if (at >= end || (t[at] != '"' && t[at] != '\'')) break;
        const std::size_t close = t.find(t[at], at + 1);
        if (close == std::string::npos || close > end) break;
        const std::string value = t.substr(at + 1, close - at - 1);
        at = close + 1;
        if (name == "version") version = value;
        if (name == "encoding") encoding = value, encodingSeen = true;
    }
    const bool versionOne = version.size() > 2 && version.compare(0, 2, "1.") == 0 &&
                            std::all_of(version.begin() + 2, version.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!version.empty() && !versionOne) return error = "XML version " + version + ", which this host does not read", false;
    if (!encodingSeen) return true;
    const bool sixteen = sameText(encoding, "UTF-16") || sameText(encoding, "UTF-16LE") || sameText(encoding, "UTF-16BE");
    const bool eight = sameText(encoding, "UTF-8");
    const bool single = sameText(encoding, "ISO-8859-1") || sameText(encoding, "US-ASCII");
    if (!sixteen && !eight && !single) return error = "the encoding " + encoding + ", which this host does not read", false;
    if (single) units.utf8 = false;  // a byte outside ASCII is two bytes of UTF-8
    if (units.utf16 != sixteen || (units.marked && !units.utf16 && !eight))
        return error = (units.utf16 ? "UTF-16" : units.marked ? "UTF-8 with its byte-order mark" : "a document without a "
                                                                                                 "byte-order mark") +
                       std::string(" declared as ") + encoding,
               false;
    return true;
}

bool nameEnd(char c) { return blank(c) || c == '=' || c == '>' || c == '/' || c == '<' || c == '"' || c == '\'' || c == '?'; }

class Rule {
public:
    Rule(const Units& units) : t_(units.text), wide_(!units.utf8) {}

    bool check(std::string& error)
    {
        // Anywhere, even in a comment: no DTD is ever read, and none is looked for by a reading that could lose its place.
        if (t_.find("<!DOCTYPE") != std::string::npos)
            return error = doctypeRefusal(), false;
        while (at_ < t_.size() && error_.empty()) {
            if (t_[at_] != '<') text();
            else if (starts("<!--")) run("<!--", "-->", "a comment");
            else if (starts("<![CDATA[")) run("<![CDATA[", "]]>", "a CDATA section");
            else if (starts("<?")) instruction();
            else if (starts("</")) endTag();
            else if (starts("<!")) at_ += 2;  // no declaration outside a DTD: the parser refuses it
            else startTag();
        }
        error = error_;
        return error_.empty();
    }

private:
    bool starts(const char* s) const { return t_.compare(at_, std::char_traits<char>::length(s), s) == 0; }
    void refuse(std::string why)
    {
        if (error_.empty()) error_ = std::move(why);
        at_ = t_.size();
    }
    void skipBlanks()
    {
        while (at_ < t_.size() && blank(t_[at_])) ++at_;
    }

    // From open to close, at most maxRunUnits long.
    void run(const char* open, const char* close, const char* what)
    {
        const std::size_t from = at_ + std::char_traits<char>::length(open);
        const std::size_t end = std::min(t_.find(close, from), t_.size());
        if (end - from > maxRunUnits) return refuse(std::string(what) + " of more than " + std::to_string(maxRunUnits) + " characters");
        at_ = std::min(end + std::char_traits<char>::length(close), t_.size());
    }

    void text()
    {
        const std::size_t end = std::min(t_.find('<', at_), t_.size());
        if (end - at_ > maxRunUnits) return refuse("text of more than " + std::to_string(maxRunUnits) + " characters");
        at_ = end;
    }

    // A name at at_, held to the rule: ASCII, and no prefix.
    void name(const char* what)
    {
        const std::size_t from = at_;
        while (at_ < t_.size() && !nameEnd(t_[at_]) && at_ - from <= maxNameUnits) ++at_;
        if (at_ - from > maxNameUnits) return refuse("a name of more than " + std::to_string(maxNameUnits) + " characters");
        const std::string n = t_.substr(from, at_ - from);
        if (namespaced(n)) return refuse(namespaceRefusal(what, n));
        if (!std::all_of(n.begin(), n.end(), ascii))
            return refuse("the " + std::string(what) + " name " + shownName(n) +
                          ", outside ASCII, which a PackageContents.xml does not have");
    }

    void instruction()
    {
        const std::size_t start = at_;
        at_ += 2;
        name("instruction");
        if (!error_.empty()) return;
        at_ = start;  // measured from its start, as any run
        run("<?", "?>", "a processing instruction");
    }

    void endTag()
    {
        at_ = std::min(t_.find('>', at_), t_.size() - 1) + 1;
        if (depth_ > 0) --depth_;
    }

    void startTag()
    {
        ++at_;
        name("element");
        if (++elements_ > maxElements) return refuse("more than " + std::to_string(maxElements) + " elements");
        std::size_t attributes = 0;
        bool empty = false;
        while (at_ < t_.size() && error_.empty()) {
            skipBlanks();
            if (at_ >= t_.size() || t_[at_] == '>' || t_[at_] == '<') break;
            if (t_[at_] == '/') {
                empty = true;
                ++at_;
                continue;
            }
            empty = false;
            const std::size_t before = at_;
            name("attribute");
            if (!error_.empty()) return;
            if (at_ == before) {
                ++at_;  // not markup this reads: the parser will say
                continue;
            }
            if (++attributes > maxAttributes)
                return refuse("an element with more than " + std::to_string(maxAttributes) + " attributes");
            if (++attributes_ > maxDocumentAttributes)
                return refuse("more than " + std::to_string(maxDocumentAttributes) + " attributes");
            skipBlanks();
            if (at_ < t_.size() && t_[at_] == '=') ++at_;
            skipBlanks();
            if (at_ < t_.size() && (t_[at_] == '"' || t_[at_] == '\'')) value();
        }
        if (at_ < t_.size() && t_[at_] == '>') ++at_;
        if (!empty && error_.empty() && ++depth_ > maxDepth)
            refuse("elements nested more than " + std::to_string(maxDepth) + " deep");
    }

    // A quoted value: its length, and what all values come to in UTF-8.
    void value()
    {
        const std::size_t from = at_ + 1;
        const std::size_t to = std::min(t_.find(t_[at_], from), t_.size());
        if (to - from > maxRunUnits) return refuse("a value of more than " + std::to_string(maxRunUnits) + " characters");
        valueBytes_ += to - from;
        if (wide_) valueBytes_ += 2 * static_cast<std::uint64_t>(std::count(t_.begin() + from, t_.begin() + to, other));
        if (valueBytes_ > maxValueBytes)
            return refuse("attribute values of more than " + std::to_string(maxValueBytes) + " bytes in all");
        at_ = std::min(to + 1, t_.size());
    }

    const std::string& t_;
    const bool wide_;  // a unit outside ASCII is up to three bytes of UTF-8
    std::size_t at_ = 0;
    std::string error_;
    std::size_t depth_ = 0, elements_ = 0, attributes_ = 0;
    std::uint64_t valueBytes_ = 0;
};

}  // namespace

bool checkShape(const std::string& bytes, std::string& error)
{
    error.clear();
    Units units;
    if (!decode(bytes, units, error) || !declaration(units, error)) return false;
    // What a parser would guess another encoding from (EBCDIC, UTF-32) begins otherwise.
    if (!units.text.empty() && units.text[0] != '<' && !blank(units.text[0]))
        return error = "a document that does not begin with '<'", false;
    return Rule(units).check(error);
}

}  // namespace sim::xml
