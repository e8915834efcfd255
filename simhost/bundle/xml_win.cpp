// The Windows host's XML: MSXML 6 through COM, the platform's own parser (under
// Wine it is built on libxml2). Wine's XmlLite would accept a duplicate
// attribute and an undefined entity; MSXML refuses both, as expat does. The
// rule of xml_shape.cpp has refused a document type declaration, every
// namespace, and the encodings that the two parsers read apart, before MSXML
// sees the document; what MSXML parsed is looked at again for the first two,
// refused in the same words. MSXML 6 itself prohibits a DTD and bounds depth
// and size (Wine's takes ProhibitDTD without acting on it, and knows neither
// bound).
//
// The document is handed over as bytes, so that MSXML reads the encoding from
// the byte-order mark or the declaration itself; with externals off it fetches
// nothing. The tree is walked by sibling links and an explicit stack: an index
// into a child list costs its position, and recursion would follow a
// document's depth.
#include <objbase.h>
#include <msxml2.h>

#include "simhost/bundle/files.h"
#include "simhost/bundle/xml.h"

namespace sim::xml {
namespace {

// MinGW's headers have MSXML 3's classes only.
const CLSID domDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const IID domDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

template <typename T>
class Com {
public:
    Com() = default;
    ~Com() { reset(); }
    Com(Com&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** out() { return reset(), &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset()
    {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    void take(Com& other) { reset(), p_ = other.p_, other.p_ = nullptr; }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    explicit Bstr(const wchar_t* text = nullptr) : b_(text ? SysAllocString(text) : nullptr) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* out() { return SysFreeString(b_), b_ = nullptr, &b_; }
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

std::string utf8(const wchar_t* text, int length)
{
    if (text == nullptr || length == 0) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}
std::string utf8(BSTR text) { return utf8(text, static_cast<int>(SysStringLen(text))); }

std::string hresultText(HRESULT result)
{
    char text[16];
    wsprintfA(text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// COM on this thread for as long as the reader lives, unless it was on
// already (in another mode too: MSXML works in either).
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

bool setProperty(IXMLDOMDocument2* document, const wchar_t* name, bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return SUCCEEDED(document->setProperty(Bstr(name), v));
}

bool setProperty(IXMLDOMDocument2* document, const wchar_t* name, long value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return SUCCEEDED(document->setProperty(Bstr(name), v));
}

std::string parseError(IXMLDOMDocument2* document)
{
    Com<IXMLDOMParseError> parse;
    Bstr reason;
    long line = 0;
    if (FAILED(document->get_parseError(parse.out())) || !parse) return "not well-formed";
    parse->get_reason(reason.out());
    parse->get_line(&line);
    std::string text = utf8(reason);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Wine's reason is the word "error", at line 0.
    if (text.empty() || text == "error") text = "not well-formed";
    return line > 0 ? text + " (line " + std::to_string(line) + ")" : text;
}

bool readAttributes(IXMLDOMNode* node, Element& element)
{
    Com<IXMLDOMNamedNodeMap> map;
    long count = 0;
    if (FAILED(node->get_attributes(map.out())) || !map || FAILED(map->get_length(&count))) return false;
    for (long i = 0; i < count; ++i) {
        Com<IXMLDOMNode> attribute;
        Bstr name;
        VARIANT value;
        VariantInit(&value);
        if (FAILED(map->get_item(i, attribute.out())) || !attribute || FAILED(attribute->get_nodeName(name.out())) ||
            FAILED(attribute->get_nodeValue(&value)))
            return false;
        element.attributes.emplace_back(utf8(name), value.vt == VT_BSTR ? utf8(value.bstrVal) : std::string());
        VariantClear(&value);
    }
    return true;
}

// A name that the rule refuses, seen again in what MSXML parsed (Wine's drops
// a prefix that no namespace declares, so this sees only what it keeps).
bool namespacedNames(const Element& element, std::string& error)
{
    if (namespaced(element.name)) return error = namespaceRefusal("element", element.name), true;
    for (const auto& attribute : element.attributes)
        if (namespaced(attribute.first)) return error = namespaceRefusal("attribute", attribute.first), true;
    return false;
}

// The elements of the document, in document order, or why they cannot be told.
bool walk(IXMLDOMDocument2* document, std::vector<Element>& elements, std::string& error)
{
    error = "the parsed document cannot be read";
    struct Open {
        Com<IXMLDOMNode> node;
        int index;  // of the element, -1 for the document
    };
    // From the root element: Wine's DOCTYPE node has no next sibling to give.
    std::vector<Open> stack(1);
    stack.back().index = -1;
    Com<IXMLDOMElement> root;
    if (FAILED(document->get_documentElement(root.out())) || !root ||
        FAILED(root->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(stack.back().node.out()))))
        return false;
    while (!stack.empty()) {
        Open& top = stack.back();
        if (!top.node) {
            stack.pop_back();
            continue;
        }
        Com<IXMLDOMNode> node;
        node.take(top.node);
        if (FAILED(node->get_nextSibling(top.node.out()))) return false;
        DOMNodeType type;
        if (FAILED(node->get_nodeType(&type))) return false;
        Bstr name;
        // Wine shows no node of what an entity holds: the elements it may hold
        // cannot be told, so the native host refuses such a document too.
        if (type == NODE_ENTITY_REFERENCE) {
            node->get_nodeName(name.out());
            error = "a reference to the entity &" + utf8(name) + "; in element content, which this host does not read";
            return false;
        }
        if (type != NODE_ELEMENT) continue;
        Element element;
        if (FAILED(node->get_nodeName(name.out())) || !readAttributes(node.get(), element)) return false;
        element.name = utf8(name);
        if (namespacedNames(element, error)) return false;
        element.parent = top.index;
        elements.push_back(std::move(element));
        Open child;
        child.index = static_cast<int>(elements.size()) - 1;
        if (FAILED(node->get_firstChild(child.node.out()))) return false;
        stack.push_back(std::move(child));
    }
    return true;
}

// Wine's MSXML reads a document only up to a NUL byte, and takes what stands
// before it for the whole; no encoding of XML has a NUL character (in UTF-16
// it is a zero unit).
bool markedUtf16(const std::string& bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF));
}

bool holdsNul(const std::string& bytes)
{
    if (!markedUtf16(bytes)) return bytes.find('\0') != std::string::npos;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == '\0' && bytes[i + 1] == '\0') return true;
    return false;
}

// The encoding that the XML declaration names, or "" when it names none.
std::string declaredEncoding(IXMLDOMDocument2* document)
{
    Com<IXMLDOMNode> first;
    DOMNodeType type;
    Bstr name;
    VARIANT data;
    VariantInit(&data);
    if (FAILED(document->get_firstChild(first.out())) || !first || FAILED(first->get_nodeType(&type)) ||
        type != NODE_PROCESSING_INSTRUCTION || FAILED(first->get_nodeName(name.out())) || utf8(name) != "xml" ||
        FAILED(first->get_nodeValue(&data)) || data.vt != VT_BSTR)
        return VariantClear(&data), "";
    const std::string text = utf8(data.bstrVal);
    VariantClear(&data);
    // version="1.0" encoding="..." standalone="...": the pseudo-attributes of the declaration.
    std::size_t at = text.find("encoding");
    if (at == std::string::npos) return "";
    at = text.find_first_of("\"'", at);
    if (at == std::string::npos) return "";
    const std::size_t end = text.find(text[at], at + 1);
    return end == std::string::npos ? "" : text.substr(at + 1, end - at - 1);
}

// The encodings that expat reads itself; MSXML reads more (windows-1252,
// Shift_JIS...), and a file in one of those would be read here and refused by
// the native host.
bool readsEncoding(const std::string& name)
{
    static const char* const known[] = {"UTF-8", "UTF-16", "UTF-16LE", "UTF-16BE", "ISO-8859-1", "US-ASCII"};
    for (const char* k : known)
        if (lstrcmpiA(name.c_str(), k) == 0) return true;
    return name.empty();
}

// A file in UTF-16 that declares another encoding is in error, and expat says
// so; MSXML follows the byte-order mark.
bool encodingFits(const std::string& name, bool utf16)
{
    return !utf16 || name.empty() || lstrcmpiA(name.substr(0, 6).c_str(), "UTF-16") == 0;
}

}  // namespace

bool readElements(const std::string& bytes, std::vector<Element>& elements, std::string& error)
{
    elements.clear();
    // A start-up failure of COM or of the parser is a refusal in words, with
    // Windows' code, never a call through what was not made.
    const ComScope com;
    if (!com.usable()) return error = "COM does not start (" + hresultText(com.result()) + ")", false;
    Com<IXMLDOMDocument2> document;
    const HRESULT created = CoCreateInstance(domDocument60, nullptr, CLSCTX_INPROC_SERVER, domDocument2,
                                             reinterpret_cast<void**>(document.out()));
    if (FAILED(created) || !document) return error = "MSXML 6 is not available (" + hresultText(created) + ")", false;
    if (FAILED(document->put_async(VARIANT_FALSE)) || FAILED(document->put_validateOnParse(VARIANT_FALSE)) ||
        FAILED(document->put_resolveExternals(VARIANT_FALSE)) || !setProperty(document.get(), L"ProhibitDTD", true))
        return error = "MSXML 6 does not take the reader's settings", false;
    // Beyond the rule's own bounds, for Windows' MSXML 6; Wine's refuses both names.
    setProperty(document.get(), L"MaxElementDepth", 300L);
    setProperty(document.get(), L"MaxXMLSize", static_cast<long>((maxPackageContentsBytes >> 10) + 1));

    if (holdsNul(bytes)) return error = "a NUL character", false;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr) return error = "out of memory", false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)) || data == nullptr) {
        SafeArrayDestroy(array);
        return error = "out of memory", false;
    }
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
    SafeArrayUnaccessData(array);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = array;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT result = document->load(source, &loaded);
    VariantClear(&source);
    if (FAILED(result) || loaded != VARIANT_TRUE) return error = parseError(document.get()), false;
    const std::string encoding = declaredEncoding(document.get());
    if (!readsEncoding(encoding)) return error = "the encoding " + encoding + ", which this host does not read", false;
    if (!encodingFits(encoding, markedUtf16(bytes)))
        return error = "UTF-16 declared as " + encoding, false;
    Com<IXMLDOMDocumentType> type;
    if (SUCCEEDED(document->get_doctype(type.out())) && type) return error = doctypeRefusal(), false;
    if (!walk(document.get(), elements, error)) return elements.clear(), false;
    return true;
}

}  // namespace sim::xml
