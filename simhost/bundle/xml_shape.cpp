// Bounds on a document's shape that both hosts hold it to before their parser
// sees it. Each is far beyond a real PackageContents.xml and below the limits
// of either parser, so that both give the same verdict, and each keeps the
// parsers' time in proportion to the file: libxml2 (MSXML under Wine) checks
// an element's attributes against each other and Wine's MSXML finds one by
// walking the list, both in time that grows with the square of their number,
// and it expands entities without expat's bound.
//
// This is no parser: it reads the markup only as far as it needs to measure,
// and refuses nothing for being malformed, which the parser then decides.
#include <algorithm>
#include <map>

#include "simhost/bundle/xml.h"

namespace sim::xml {
namespace {

constexpr std::size_t maxNameUnits = 10000;           // libxml2: 50,000
constexpr std::size_t maxRunUnits = 1000000;          // a value, text, comment or instruction; libxml2: 10 MB
constexpr std::size_t maxAttributes = 100;            // on one element
constexpr std::uint64_t maxExpandedUnits = 1u << 20;  // all that declared entities expand to; expat: 8 MiB at 100 times

// The document as one byte per unit of its encoding: an ASCII unit as it is,
// any other as a letter, which is all that markup needs to be told apart.
std::string units(const std::string& bytes, std::string& error)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const bool little = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    const bool big = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
    if (!little && !big) {
        const bool marked = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
        if (marked && bytes.compare(3, 3, "\xEF\xBB\xBF") == 0) error = "a second byte-order mark";
        return marked ? bytes.substr(3) : bytes;
    }
    if (bytes.size() % 2 != 0) return error = "UTF-16 that ends in half a unit", std::string();
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
        if (i == 2 && unit == 0xFEFF) return error = "a second byte-order mark", std::string();
        out += unit < 0x80 ? static_cast<char>(unit) : 'x';
    }
    return out;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool nameEnd(char c) { return blank(c) || c == '=' || c == '>' || c == '/' || c == '<' || c == '"' || c == '\'' || c == ';' || c == '[' || c == '%' || c == '&'; }

class Shape {
public:
    explicit Shape(const std::string& text) : t_(text) {}

    bool check(std::string& error)
    {
        while (at_ < t_.size() && error_.empty()) {
            if (t_[at_] != '<') {
                text();
                continue;
            }
            if (starts("<!--")) run("<!--", "-->", "a comment");
            else if (starts("<![CDATA[")) run("<![CDATA[", "]]>", "a CDATA section");
            else if (starts("<?")) run("<?", "?>", "a processing instruction");
            else if (starts("<!DOCTYPE")) doctype();
            else if (starts("</")) at_ = std::min(t_.size() - 1, t_.find('>', at_)) + 1;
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
        const std::size_t end = t_.find(close, from);
        const std::size_t length = (end == std::string::npos ? t_.size() : end) - from;
        if (length > maxRunUnits) return refuse(std::string(what) + " of more than " + std::to_string(maxRunUnits) + " characters");
        at_ = end == std::string::npos ? t_.size() : end + std::char_traits<char>::length(close);
    }

    std::string name()
    {
        const std::size_t from = at_;
        while (at_ < t_.size() && !nameEnd(t_[at_])) ++at_;
        if (at_ - from > maxNameUnits) refuse("a name of more than " + std::to_string(maxNameUnits) + " characters");
        return t_.substr(from, std::min<std::size_t>(at_ - from, maxNameUnits));
    }

    // Text up to the next markup, and the entities it refers to.
    void text()
    {
        const std::size_t end = std::min(t_.find('<', at_), t_.size());
        if (end - at_ > maxRunUnits) return refuse("text of more than " + std::to_string(maxRunUnits) + " characters");
        references(at_, end);
        at_ = end;
    }

    // A quoted literal from at_, its length checked; the position after it.
    bool literal(std::size_t& from, std::size_t& to)
    {
        if (at_ >= t_.size() || (t_[at_] != '"' && t_[at_] != '\'')) return false;
        from = at_ + 1;
        to = std::min(t_.find(t_[at_], from), t_.size());
        if (to - from > maxRunUnits) return refuse("a value of more than " + std::to_string(maxRunUnits) + " characters"), false;
        at_ = std::min(to + 1, t_.size());
        return true;
    }

    void startTag()
    {
        ++at_;
        name();
        std::size_t attributes = 0;
        while (at_ < t_.size() && error_.empty()) {
            skipBlanks();
            if (at_ >= t_.size() || t_[at_] == '>' || t_[at_] == '<') break;
            if (t_[at_] == '/') {
                ++at_;
                continue;
            }
            const std::string attribute = name();
            if (attribute.empty()) {
                ++at_;  // not markup this reads: the parser will say
                continue;
            }
            if (attribute == "xmlns" || attribute.compare(0, 6, "xmlns:") == 0)
                return refuse("a namespace declaration (" + attribute + "), which this host does not read");
            if (++attributes > maxAttributes)
                return refuse("an element with more than " + std::to_string(maxAttributes) + " attributes");
            skipBlanks();
            if (at_ < t_.size() && t_[at_] == '=') ++at_;
            skipBlanks();
            std::size_t from, to;
            if (literal(from, to)) references(from, to);
        }
        if (at_ < t_.size() && t_[at_] == '>') ++at_;
    }

    // The internal subset, declaration by declaration.
    void doctype()
    {
        at_ += 9;
        while (at_ < t_.size() && t_[at_] != '[' && t_[at_] != '>') {
            std::size_t from, to;
            if (!literal(from, to)) ++at_;
        }
        if (at_ >= t_.size() || t_[at_] == '>') return void(++at_);
        ++at_;
        while (at_ < t_.size() && error_.empty()) {
            skipBlanks();
            if (at_ >= t_.size()) return;
            if (t_[at_] == ']') {
                ++at_;
                return;
            }
            if (t_[at_] == '%') return refuse("a parameter entity, which this host does not read");
            if (starts("<!--")) run("<!--", "-->", "a comment");
            else if (starts("<?")) run("<?", "?>", "a processing instruction");
            else if (starts("<!ATTLIST")) refuse("an attribute-list declaration, which this host does not read");
            else if (starts("<!ENTITY")) entity();
            else if (starts("<!")) declaration();
            else ++at_;
        }
    }

    // To the end of a declaration, past its literals.
    void declaration()
    {
        while (at_ < t_.size() && t_[at_] != '>' && error_.empty()) {
            std::size_t from, to;
            if (!literal(from, to)) ++at_;
        }
        if (at_ < t_.size()) ++at_;
    }

    void entity()
    {
        at_ += 8;
        skipBlanks();
        if (at_ < t_.size() && t_[at_] == '%') return refuse("a parameter entity, which this host does not read");
        const std::string entityName = name();
        skipBlanks();
        std::size_t from, to;
        if (literal(from, to)) {
            const std::string value = t_.substr(from, to - from);
            // Markup declared in a value is for a parameter entity to bring in.
            if (value.find("<!") != std::string::npos)
                return refuse("a declaration inside the value of the entity " + entityName);
            if (!values_.count(entityName)) values_[entityName] = value;
        }
        declaration();
    }

    // What the entity references between from and to expand to, added up.
    void references(std::size_t from, std::size_t to)
    {
        // Looked for between from and to only: a search to the document's end
        // for every value would cost the square of the document's length.
        const auto first = t_.begin() + static_cast<std::ptrdiff_t>(from), last = t_.begin() + static_cast<std::ptrdiff_t>(to);
        for (auto amp = std::find(first, last, '&'); amp != last && error_.empty(); amp = std::find(amp + 1, last, '&')) {
            const std::size_t at = static_cast<std::size_t>(amp - t_.begin());
            const auto stop = last - amp > static_cast<std::ptrdiff_t>(maxNameUnits) + 1 ? amp + maxNameUnits + 1 : last;
            const std::size_t end = static_cast<std::size_t>(std::find(amp, stop, ';') - t_.begin());
            if (end >= to || end - at > maxNameUnits) continue;
            expanded_ += expansion(t_.substr(at + 1, end - at - 1));
            if (expanded_ > maxExpandedUnits)
                return refuse("entities that expand to more than " + std::to_string(maxExpandedUnits) + " characters");
        }
    }

    // How long a declared entity is once expanded; a loop counts as too long.
    std::uint64_t expansion(const std::string& entity)
    {
        const auto found = values_.find(entity);
        if (found == values_.end()) return 0;  // predefined, a character reference, or undeclared
        const auto known = lengths_.find(entity);
        if (known != lengths_.end()) return known->second;
        lengths_[entity] = maxExpandedUnits + 1;  // until it is known: a reference to itself is a loop
        const std::string value = found->second;
        std::uint64_t length = value.size();
        for (std::size_t at = value.find('&'); at != std::string::npos; at = value.find('&', at + 1)) {
            const std::size_t end = value.find(';', at);
            if (end == std::string::npos) break;
            length += expansion(value.substr(at + 1, end - at - 1));
            if (length > maxExpandedUnits) break;
        }
        return lengths_[entity] = std::min<std::uint64_t>(length, maxExpandedUnits + 1);
    }

    const std::string& t_;
    std::size_t at_ = 0;
    std::string error_;
    std::map<std::string, std::string> values_;       // the general entities declared, and their values
    std::map<std::string, std::uint64_t> lengths_;    // expanded, as far as computed
    std::uint64_t expanded_ = 0;
};

}  // namespace

bool checkShape(const std::string& bytes, std::string& error)
{
    error.clear();
    const std::string text = units(bytes, error);
    if (!error.empty()) return false;
    return Shape(text).check(error);
}

}  // namespace sim::xml
