"""Bundles that the autoloader must refuse, or read as the bundle it was made as.

DOCUMENTS are PackageContents.xml files, each the bundle's own document
changed in one way: those that expat, a conforming parser, accepts with the
same meaning (other encodings, a byte-order mark, comments, references, CDATA,
an internal DTD) must give exactly the session of the bundle as made, and
those it rejects a refusal that names the file. Where Wine's MSXML and expat
part ways, the row says which verdict both hosts give. RANGES change the
series range of the entry that serves R25.1, which then serves it or not.
LAYOUTS are bundles
whose files the host must not trust: a module outside the bundle folder, a
PackageContents.xml that is no regular file or too large, and folders of
non-ASCII names, which must work.

Each case is one session of AutoCAD R25.1 (served by kelpora_2026) with the
case's bundle, built by make_document() or make_layout() in a folder of its own.
"""

import dataclasses
import hashlib
import os
import re
import shutil
import threading
import time

SERIES = "R25.1"
YEAR = 2026
LIMIT = 16 << 20  # the host's limit on PackageContents.xml
# The bounds both hosts hold a document to: a value, text or comment; a name; an element's attributes;
# and in the whole document its elements, attributes and the UTF-8 bytes of its attribute values.
SHAPE_RUN, SHAPE_NAME, SHAPE_ATTRIBUTES = 1000000, 10000, 100
SHAPE_ELEMENTS, SHAPE_DOCUMENT_ATTRIBUTES, SHAPE_VALUE_BYTES = 200000, 1000000, 4000000
# The rule's refusals, in the words of both hosts.
DTD = "a document type declaration (<!DOCTYPE), which a PackageContents.xml does not have"


def _namespace(what, name):
    return f"the {what} name {name}, a namespace, which a PackageContents.xml does not have"


def _outside_ascii(what, name):
    return f"the {what} name {name}, outside ASCII, which a PackageContents.xml does not have"

DECLARATION = re.compile(r"<\?xml [^?]*\?>")


def _declared(text, encoding):
    return DECLARATION.sub(f'<?xml version="1.0" encoding="{encoding}"?>', text, count=1)


def _entry(text, change):
    """The text with change() applied to the Components block of kelpora_2026 alone."""
    start = text.rindex("<Components>", 0, text.index(f"kelpora_{YEAR}"))
    end = text.index("</Components>", start) + len("</Components>")
    return text[:start] + change(text[start:end]) + text[end:]


def _references(value):
    return "".join(f"&#{ord(c)};" if i % 2 else f"&#x{ord(c):X};" for i, c in enumerate(value))


def _all_references(block):
    """Every value of the block that the session shows, written as character references."""
    return re.sub(r'(ModuleName|SeriesMin|SeriesMax|Global|Local|GroupName)="([^"]*)"',
                  lambda m: f'{m.group(1)}="{_references(m.group(2))}"', block)


def _loose_syntax(block):
    """Single quotes, blanks around '=' and tabs between attributes."""
    return re.sub(r' (\w+)="([^"]*)"', lambda m: f"\t{m.group(1)} = '{m.group(2)}'", block)


def _inside_root(text, markup):
    at = text.index(">", text.index("<ApplicationPackage")) + 1
    return text[:at] + markup + text[at:]


def _doctype(text, subset):
    at = DECLARATION.match(text).end()
    return text[:at] + f"\n<!DOCTYPE ApplicationPackage [{subset}]>" + text[at:]


def _external_dtd(text):
    at = DECLARATION.match(text).end()
    return text[:at] + '\n<!DOCTYPE ApplicationPackage SYSTEM "package.dtd">' + text[at:]


def _inner_requirements(block):
    """Requirements of the entry's own with no Platform: a default from a DTD would fill it in."""
    return block.replace('LoadOnCommandInvocation="True">', 'LoadOnCommandInvocation="True">'
                         '<RuntimeRequirements OS="Win64" />', 1)


def _laughs():
    levels = "".join(f'<!ENTITY l{i} "{("&l%d;" % (i - 1)) * 10}">' for i in range(1, 10))
    return '<!ENTITY l0 "lol">' + levels


def _attributes(count):
    return _inside_root_markup("<Notes " + " ".join(f'a{i}="{i}"' for i in range(count)) + " />")


def _inside_root_markup(markup):
    return lambda t: _inside_root(t, markup)


def _entity_in_value(length, references):
    """An entity of length characters, referred to that many times in one attribute value."""
    return lambda t: _inside_root(_doctype(t, f'<!ENTITY big "{"x" * length}">'),
                                  '<Notes note="' + "&big;" * references + '" />')


_START_TAG = re.compile(r"<([A-Za-z_][^\s/>]*)((?:\s+[^\s=]+\s*=\s*(?:\"[^\"]*\"|'[^']*'))*)\s*/?>")
_ATTRIBUTE = re.compile(r"""([^\s=]+)\s*=\s*(?:"([^"]*)"|'([^']*)')""")


def _elements(count):
    """The document with elements added in the root to count in all."""
    def change(text):
        have = len(_START_TAG.findall(text))
        return _inside_root(text, "<E/>" * (count - have))
    return change


def _document_attributes(count):
    """The document with attributes added, 100 to an element, to count in all."""
    def change(text):
        have = sum(len(_ATTRIBUTE.findall(m.group(2))) for m in _START_TAG.finditer(text))
        left = count - have
        rows = [SHAPE_ATTRIBUTES] * (left // SHAPE_ATTRIBUTES) + ([left % SHAPE_ATTRIBUTES] if left % SHAPE_ATTRIBUTES else [])
        return _inside_root(text, "".join("<E " + " ".join(f'a{i}=""' for i in range(n)) + "/>" for n in rows))
    return change


def _weight(value, wide):
    """What the rule counts of a value: its UTF-8 bytes; in UTF-16 three for every unit outside ASCII."""
    if not wide:
        return len(value.encode())
    return sum(1 if ord(c) < 0x80 else 3 * (2 if ord(c) > 0xFFFF else 1) for c in value)


def _value_bytes(count, letter="v"):
    """The document with attribute values added to count bytes in all, as the rule counts them
    (in UTF-16 when letter is outside ASCII)."""
    wide = ord(letter) >= 0x80
    def change(text):
        have = sum(_weight(a[1] or a[2], wide) for m in _START_TAG.finditer(text) for a in _ATTRIBUTE.findall(m.group(2)))
        left, values = count - have, []
        step = _weight(letter, wide)
        while left > 0:
            units = min(SHAPE_RUN, left // step)
            value = letter * units + "v" * (left - units * step if units < SHAPE_RUN else 0)
            values.append(value)
            left -= _weight(value, wide)
        return _inside_root(text, "".join(f'<E v="{v}"/>' for v in values))
    return change


def _entity_chain(length):
    """Entities each of which refers to the one before, length of them, the last referred to in a value."""
    chain = '<!ENTITY e0 "x">' + "".join(f'<!ENTITY e{i} "&e{i - 1};">' for i in range(1, length))
    return lambda t: _inside_root(_doctype(t, chain), f'<Notes note="&e{length - 1};" />')


def _deep(text, depth):
    return _inside_root(text, "<Nest>" * depth + "</Nest>" * depth)


# An extra component in a file beside the document: read, it would serve R25.1 a second time.
EXTRA = (f'<Components><RuntimeRequirements OS="Win64" Platform="AutoCAD*" SeriesMin="{SERIES}" '
         f'SeriesMax="{SERIES}" /><ComponentEntry AppName="extra" ModuleName="./Contents/extra.arx" '
         'LoadOnCommandInvocation="True"><Commands GroupName="EXTRA"><Command Global="EXTRA_RUN" Local="extra" />'
         '</Commands></ComponentEntry></Components>')


@dataclasses.dataclass(frozen=True)
class Document:
    name: str
    make: object      # the document's text (str) to the bytes of the case
    accepted: bool    # read as the bundle made, or refused as not well-formed
    refusal: str = "" # the refusal in both hosts' words, where the rule gives it (else the parser's own)


def _text(change, encoding="utf-8"):
    return lambda text: change(text).encode(encoding)


DOCUMENTS = [
    Document("as made", _text(lambda t: t), True),
    Document("UTF-8 with a byte-order mark", lambda t: b"\xef\xbb\xbf" + t.encode(), True),
    Document("UTF-16 little-endian with its byte-order mark",
             lambda t: b"\xff\xfe" + _declared(t, "UTF-16").encode("utf-16-le"), True),
    Document("UTF-16 big-endian with its byte-order mark",
             lambda t: b"\xfe\xff" + _declared(t, "UTF-16").encode("utf-16-be"), True),
    Document("ISO-8859-1 declared, with Latin letters",
             _text(lambda t: _declared(t, "ISO-8859-1").replace("Hands back", "Gibt zurück, à propos"), "latin-1"),
             True),
    Document("US-ASCII declared, other letters as character references",
             _text(lambda t: _declared(t, "US-ASCII").replace("Hands back", "&#x4E2D;&#233; back"), "ascii"), True),
    Document("XML 1.1 declared, standalone", _text(lambda t: DECLARATION.sub(
        '<?xml version="1.1" encoding="UTF-8" standalone="yes"?>', t, count=1)), True),
    Document("no XML declaration", _text(lambda t: DECLARATION.sub("", t, count=1).lstrip()), True),
    Document("comments and processing instructions between the elements",
             _text(lambda t: _entry(t, lambda b: b.replace("><", "><!-- a <comment> & more --><?note x?><"))), True),
    Document("the names, range and commands of the entry all as character references",
             _text(lambda t: _entry(t, _all_references)), True),
    Document("the five predefined entities in a value",
             _text(lambda t: t.replace("Hands back", "&amp; &lt;Hands&gt; &quot;back&quot; &apos;")), True),
    Document("CDATA and text where text may stand",
             _text(lambda t: _inside_root(t, "<Notes>text <![CDATA[<b>not markup</b> & ]]]]></Notes>")), True),
    Document("single quotes, blanks around '=', tabs, CR LF line ends",
             _text(lambda t: _entry(t, _loose_syntax).replace("\n", "\r\n")), True),
    Document("text and values outside ASCII, C1 controls among them",
             _text(lambda t: _inside_root(t, '<Notes note="中文 \u0085 Größe">\u0090 €</Notes>')), True),
    # Expat hands a comment over in pieces of UTF-8; one that began with '&' was once taken for a reference.
    Document("a UTF-16 comment with '&' at unit 1020",
             lambda t: b"\xff\xfe" + _declared(_inside_root(t, "<!--" + "é" * 1000 + "&" + "c" * 100 + "-->"),
                                                 "UTF-16").encode("utf-16-le"), True),
    Document("elements nested 257 deep, the root among them", _text(lambda t: _deep(t, 256)), True),
    # The bounds that both hosts hold a document to, at their limits (xml_shape.cpp).
    Document("an attribute value of 1,000,000 characters",
             _text(_inside_root_markup(f'<Notes note="{"v" * SHAPE_RUN}" />')), True),
    Document("a comment of 1,000,000 characters", _text(_inside_root_markup(f"<!--{'c' * SHAPE_RUN}-->")), True),
    Document("text of 1,000,000 characters", _text(_inside_root_markup(f"<Notes>{'t' * SHAPE_RUN}</Notes>")), True),
    Document("an element name of 10,000 characters", _text(_inside_root_markup(f"<{'N' * SHAPE_NAME} />")), True),
    Document("an element with 100 attributes", _text(_attributes(SHAPE_ATTRIBUTES)), True),
    Document("a value of 1,000,000 characters, all references",
             _text(_inside_root_markup('<Notes note="' + "&amp;&#65;" * (SHAPE_RUN // 10) + '" />')), True),
    Document(f"{SHAPE_ELEMENTS:,} elements", _text(_elements(SHAPE_ELEMENTS)), True),
    Document(f"{SHAPE_DOCUMENT_ATTRIBUTES:,} attributes", _text(_document_attributes(SHAPE_DOCUMENT_ATTRIBUTES)), True),
    Document(f"attribute values of {SHAPE_VALUE_BYTES:,} bytes", _text(_value_bytes(SHAPE_VALUE_BYTES)), True),
    Document(f"attribute values of {SHAPE_VALUE_BYTES:,} bytes of UTF-8 in UTF-16",
             lambda t: b"\xff\xfe" + _declared(_value_bytes(SHAPE_VALUE_BYTES, "中")(t), "UTF-16").encode("utf-16-le"),
             True),

    Document("'<' in an attribute value", _text(lambda t: t.replace("Hands back", "Hands <back")), False),
    Document("an attribute twice",
             _text(lambda t: _entry(t, lambda b: b.replace(f'SeriesMax="{SERIES}"', f'SeriesMax="{SERIES}" SeriesMax="R99.0"'))),
             False),
    Document("an undefined entity", _text(lambda t: t.replace("Hands back", "Hands&nbsp;back")), False),
    Document("an '&' that begins no reference", _text(lambda t: t.replace("Hands back", "Hands & back")), False),
    Document("an element not closed", _text(lambda t: _entry(t, lambda b: b.replace("</Commands>", "", 1))), False),
    Document("a closing tag of another element",
             _text(lambda t: _entry(t, lambda b: b.replace("</Commands>", "</Command>", 1))), False),
    Document("a second root element", _text(lambda t: t + "<ApplicationPackage />\n"), False),
    Document("text after the root element", _text(lambda t: t + "after\n"), False),
    Document("bytes that are not UTF-8", lambda t: t.encode().replace(b"Hands back", b"Hands \xc3\x28back"), False),
    Document("a control character", _text(lambda t: t.replace("Hands back", "Hands \x01back")), False),
    Document("a reference to character zero", _text(lambda t: t.replace("Hands back", "Hands &#0;back")), False),
    Document("a reference to a surrogate", _text(lambda t: t.replace("Hands back", "Hands &#xD800;back")), False),
    Document("a NUL byte after the root element", lambda t: t.encode() + b"\0", False),
    Document("the XML declaration after a blank", _text(lambda t: " " + t), False),
    Document("an attribute value without quotes",
             _text(lambda t: _entry(t, lambda b: re.sub(r'ModuleName="([^"]*)"', r"ModuleName=\1", b))), False),
    Document("no blank between two attributes", _text(lambda t: _entry(t, lambda b: b.replace('" ModuleName', '"ModuleName'))),
             False),
    Document("an encoding that expat does not read (windows-1252)",
             _text(lambda t: _declared(t, "windows-1252").replace("Hands back", "Hands \u20ac back"), "cp1252"), False),
    Document("UTF-16 with its byte-order mark, declared UTF-8",
             lambda t: b"\xff\xfe" + t.encode("utf-16-le"), False),
    # libxml2's limit, which MSXML under Wine has; the native host holds expat to it.
    Document("elements nested 258 deep", _text(lambda t: _deep(t, 257)), False, "elements nested more than 257 deep"),
    # XML 1.0's rule for UTF-16, which MSXML holds to and expat does not.
    Document("UTF-16 without its byte-order mark",
             lambda t: _declared(t, "UTF-16").encode("utf-16-le"), False, "UTF-16 without its byte-order mark"),
    Document("a character that XML excludes (U+FFFE)", _text(lambda t: t.replace("Hands back", "Hands \ufffe back")),
             False),
    Document("an element name that begins with a digit", _text(lambda t: _inside_root(t, "<1Notes />")), False),
    Document("cut in the middle", lambda t: t.encode()[:len(t) // 2], False),
    Document("an empty file", lambda t: b"", False),
    Document("']]>' in text", _text(lambda t: _inside_root(t, "<Notes>a ]]> b</Notes>")), False),
    Document("'--' in a comment", _text(lambda t: _inside_root(t, "<!-- a -- b -->")), False),
    # Wine's MSXML shows nothing of what an entity referred to in element
    # content holds (not the command here), so neither host reads one; an
    # external one is not fetched either.
    Document("an entity in element content that holds the entry's command",
             _text(lambda t: _entry(_doctype(t, f"<!ENTITY command '<Command Global=\"DIZEZORARUV_{YEAR}_RUN\" "
                                                f"Local=\"dizezoraruv_{YEAR}\" />'>"),
                                    lambda b: re.sub(r"<Command [^>]*>", "&command;", b))), False, DTD),
    Document("an entity in element content that holds text",
             _text(lambda t: _inside_root(_doctype(t, '<!ENTITY note "a note">'), "<Notes>&note;</Notes>")), False, DTD),
    # Expat gives an element the defaults of an attribute-list declaration,
    # Wine's MSXML does not: neither host reads one.
    Document("an internal DTD that gives an attribute a default",
             _text(lambda t: _entry(_doctype(t, '<!ATTLIST RuntimeRequirements Platform CDATA "Civil3D">'),
                                    _inner_requirements)), False, DTD),
    Document("an external entity in element content",
             _text(lambda t: _inside_root(_doctype(t, '<!ENTITY extra SYSTEM "extra.xml">'), "&extra;")), False, DTD),
    # Beyond the bounds, refused by both hosts before their parsers see it.
    Document("an attribute value of 1,000,001 characters",
             _text(_inside_root_markup(f'<Notes note="{"v" * (SHAPE_RUN + 1)}" />')), False),
    Document("an attribute value of over 10 MB", _text(_inside_root_markup(f'<Notes note="{"v" * (10 << 20)}" />')), False),
    Document("a comment of 1,000,001 characters", _text(_inside_root_markup(f"<!--{'c' * (SHAPE_RUN + 1)}-->")), False),
    Document("text of over 10 MB", _text(_inside_root_markup(f"<Notes>{'t' * (10 << 20)}</Notes>")), False),
    Document("an element name of 10,001 characters", _text(_inside_root_markup(f"<{'N' * (SHAPE_NAME + 1)} />")),
             False),
    Document("an element name of 50,001 characters", _text(_inside_root_markup(f"<{'N' * 50001} />")), False),
    Document("an element with 101 attributes", _text(_attributes(SHAPE_ATTRIBUTES + 1)), False, "an element with more than 100 attributes"),
    Document("an element with 100,000 attributes", _text(_attributes(100000)), False),
    Document("an entity expanded to more than 1 MiB in a value", _text(_entity_in_value(100000, 11)), False, DTD),
    Document("a 1 MB entity referred to 15,000 times in a value", _text(_entity_in_value(1 << 20, 15000)), False, DTD),
    Document("a default namespace", _text(lambda t: t.replace("<ApplicationPackage", '<ApplicationPackage xmlns="urn:x"', 1)),
             False, _namespace("attribute", "xmlns")),
    Document("an attribute-list declaration after an entity whose value holds ']>'",
             _text(lambda t: _entry(_doctype(t, '<!ENTITY e "]>"><!ATTLIST RuntimeRequirements Platform CDATA "Civil3D">'),
                                    _inner_requirements)), False, DTD),
    Document("an attribute-list declaration after a comment that holds ']>'",
             _text(lambda t: _entry(_doctype(t, '<!-- ]> --><!ATTLIST RuntimeRequirements Platform CDATA "Civil3D">'),
                                    _inner_requirements)), False, DTD),
    Document("an attribute-list declaration through a parameter entity",
             _text(lambda t: _entry(_doctype(t, "<!ENTITY % a '<!ATTLIST RuntimeRequirements Platform CDATA \"Civil3D\">'>%a;"),
                                    _inner_requirements)), False, DTD),
    Document("an attribute-list declaration in an entity's value",
             _text(lambda t: _doctype(t, "<!ENTITY e '<!ATTLIST RuntimeRequirements Platform CDATA \"Civil3D\">'>")),
             False, DTD),
    Document("UTF-8 with its byte-order mark twice", lambda t: b"\xef\xbb\xbf\xef\xbb\xbf" + t.encode(), False),
    Document("UTF-16 with an odd byte at its end",
             lambda t: b"\xff\xfe" + _declared(t, "UTF-16").encode("utf-16-le") + b"\n", False),
    Document("entities that expand a billion times", _text(lambda t: _doctype(t, _laughs()).replace(
        "Hands back", "&l9;")), False, DTD),
    # Past the bounds on the whole document, one past each limit.
    Document(f"{SHAPE_ELEMENTS + 1:,} elements", _text(_elements(SHAPE_ELEMENTS + 1)), False,
             f"more than {SHAPE_ELEMENTS} elements"),
    Document(f"{SHAPE_DOCUMENT_ATTRIBUTES + 1:,} attributes", _text(_document_attributes(SHAPE_DOCUMENT_ATTRIBUTES + 1)),
             False, f"more than {SHAPE_DOCUMENT_ATTRIBUTES} attributes"),
    Document(f"attribute values of {SHAPE_VALUE_BYTES + 1:,} bytes", _text(_value_bytes(SHAPE_VALUE_BYTES + 1)), False,
             f"attribute values of more than {SHAPE_VALUE_BYTES} bytes in all"),
    Document(f"attribute values of {SHAPE_VALUE_BYTES + 1:,} bytes of UTF-8 in UTF-16",
             lambda t: b"\xff\xfe" + _declared(_value_bytes(SHAPE_VALUE_BYTES + 1, "中")(t), "UTF-16").encode("utf-16-le"),
             False, f"attribute values of more than {SHAPE_VALUE_BYTES} bytes in all"),
    # Read apart by the two parsers once, each now refused by both hosts by the rule.
    Document("a chain of 10,000 entities", _text(_entity_chain(10000)), False, DTD),
    Document("a chain of 80,000 entities", _text(_entity_chain(80000)), False, DTD),
    Document("a reference written as '&#38;k;' in an entity's value",
             _text(lambda t: _inside_root(_doctype(t, '<!ENTITY k "' + "x" * 1000 + '"><!ENTITY e "' + "&#38;k;" * 1000 + '">'),
                                          '<Notes note="' + "&e;" * 300 + '" />')), False, DTD),
    Document("entities named outside ASCII in UTF-16",
             lambda t: b"\xff\xfe" + _declared(_inside_root(_doctype(t, '<!ENTITY é "' + "x" * 1000 + '">'),
                                                             '<Notes note="' + "&é;" * 1000 + '" />'), "UTF-16")
             .encode("utf-16-le"), False, DTD),
    Document("333,000 references to an entity in one value",
             _text(lambda t: _inside_root(_doctype(t, '<!ENTITY k "x">'), '<Notes note="' + "&k;" * 333000 + '" />')),
             False, DTD),
    Document("a ModuleName with an undeclared prefix",
             _text(lambda t: _entry(t, lambda b: b.replace(f'ModuleName="./Contents/kelpora_{YEAR}',
                                                           f'x:ModuleName="./Contents/Help/kelpora.html" '
                                                           f'ModuleName="./Contents/kelpora_{YEAR}'))), False,
             _namespace("attribute", "x:ModuleName")),
    Document("a ComponentEntry with an undeclared prefix",
             _text(lambda t: _entry(t, lambda b: b.replace("<ComponentEntry ", "<x:ComponentEntry ")
                                    .replace("</ComponentEntry>", "</x:ComponentEntry>"))), False,
             _namespace("element", "x:ComponentEntry")),
    Document("RuntimeRequirements with an undeclared prefix",
             _text(lambda t: _entry(t, lambda b: b.replace("<RuntimeRequirements ", "<x:RuntimeRequirements "))), False,
             _namespace("element", "x:RuntimeRequirements")),
    Document("an element and an attribute with a declared namespace prefix",
             _text(lambda t: _inside_root(t, '<p:Notes xmlns:p="urn:x" p:note="1" />')), False,
             _namespace("element", "p:Notes")),
    Document("a prefixed instruction", _text(lambda t: _inside_root(t, "<?p:note x?>")), False,
             _namespace("instruction", "p:note")),
    Document("an attribute name outside ASCII", _text(lambda t: _inside_root(t, "<Anmerkung Größe='1' />")), False,
             _outside_ascii("attribute", "Gr????e")),
    Document("a name of XML 1.0's fifth edition", _text(lambda t: _inside_root(t, "<N\u0E3A\u2070 />")), False,
             _outside_ascii("element", "N??????")),
    Document("a content model over 128 deep",
             _text(lambda t: _doctype(t, "<!ELEMENT Notes " + "(" * 130 + "Notes" + ")" * 130 + ">")), False, DTD),
    Document("entities nested 9 deep", _text(lambda t: _inside_root(_doctype(t, "".join(
        f'<!ENTITY n{i} "{"&n%d;" % (i - 1) if i else "x"}">' for i in range(10))), '<Notes note="&n9;" />')), False, DTD),
    Document("an undeclared entity with an external DTD",
             _text(lambda t: _external_dtd(t).replace("Hands back", "Hands &undeclared; back")), False, DTD),
    Document("XML version 2.0", _text(lambda t: DECLARATION.sub('<?xml version="2.0" encoding="UTF-8"?>', t, count=1)),
             False, "XML version 2.0, which this host does not read"),
    Document("a lone surrogate in UTF-16",
             lambda t: b"\xff\xfe" + _declared(t, "UTF-16").encode("utf-16-le").replace(
                 "Hands".encode("utf-16-le"), b"\x00\xd8" + "ands".encode("utf-16-le")), False,
             "a lone surrogate in UTF-16"),
    Document("'<!ATTLIST' in a comment beside an entity",
             _text(lambda t: _doctype(t, '<!ENTITY e "x"><!-- <!ATTLIST RuntimeRequirements Platform CDATA "Civil3D"> -->')),
             False, DTD),
    Document("'<!DOCTYPE' in a comment", _text(lambda t: _inside_root(t, "<!-- <!DOCTYPE x> -->")), False, DTD),
    Document("a document without a byte-order mark declared as UTF-16", _text(lambda t: _declared(t, "UTF-16")), False,
             "a document without a byte-order mark declared as UTF-16"),
    Document("EBCDIC", lambda t: _declared(t, "IBM037").encode("cp037"), False, "a document that does not begin with '<'"),
    Document("UTF-32", lambda t: _declared(t, "UTF-32").encode("utf-32-le"), False, "UTF-16 without its byte-order mark"),
]


def _bounds(low, high):
    return "".join(f' {key}="{value}"' for key, value in (("SeriesMin", low), ("SeriesMax", high)) if value is not None)


def _range(low, high, inner=None):
    """The kelpora_2026 entry's Components with the range low to high (None:
    that bound left out) and, if given, a range (low, high) of the entry's own."""
    def change(block):
        block = re.sub(r' SeriesMin="[^"]*" SeriesMax="[^"]*"', lambda m: _bounds(low, high), block, count=1)
        if inner:
            block = block.replace('LoadOnCommandInvocation="True">', 'LoadOnCommandInvocation="True">'
                                  f'<RuntimeRequirements OS="Win64" Platform="AutoCAD*"{_bounds(*inner)} />', 1)
        return block
    return _text(lambda t: _entry(t, change))


@dataclasses.dataclass(frozen=True)
class Range:
    name: str
    make: object      # the document's text to the bytes of the case
    shown: str        # the range as the autoloader names it when it serves R25.1; "" when it does not


# Every form a bound may take, each on both sides of R25.1.
RANGES = [
    Range("neither bound", _range(None, None), "every series"),
    Range("SeriesMin alone, the series itself", _range(SERIES, None), f"{SERIES} on"),
    Range("SeriesMin alone, the series after it", _range("R25.2", None), ""),
    Range("SeriesMax alone, the series itself", _range(None, SERIES), f"up to {SERIES}"),
    Range("SeriesMax alone, the series before it", _range(None, "R25.0"), ""),
    Range("SeriesMax without a minor: the series' major", _range("R25.0", "R25"), "R25.0 to R25"),
    Range("SeriesMax without a minor: the major before", _range("R24.0", "R24"), ""),
    Range("SeriesMin without a minor: the series' major", _range("R25", SERIES), f"R25 to {SERIES}"),
    Range("SeriesMin without a minor: the major after", _range("R26", "R26.1"), ""),
    Range("both bounds the series, in lower case", _range("r25.1", "r25.1"), "r25.1"),
    Range("a bound of three digits", _range("R025.0", SERIES), ""),
    Range("a minor of three digits", _range("R25.0", "R25.001"), ""),
    Range("a bound that ends in its dot", _range("R25.", SERIES), ""),
    Range("a bound without its R", _range("25.0", SERIES), ""),
    # The nearest range given wins: the entry's own over its Components'.
    Range("the entry's own range inside its Components', which admits nothing",
          _range("R26.0", "R26.0", inner=(SERIES, SERIES)), SERIES),
    Range("the entry's own range, which admits nothing, inside its Components'",
          _range("R25.0", SERIES, inner=("R26.0", "R26.0")), ""),
]


@dataclasses.dataclass(frozen=True)
class Layout:
    name: str
    kind: str
    refusal: str      # after "Autoloader: kelpora.bundle cannot be read: ", or "" when it is read as made
    # For a bundle changed after it was read (SWAPS): why the module's first use then cannot load it.
    load_refusal: str = ""
    # The ModuleName written, {file} for the module's file name; and the name
    # given to the folder Contents.
    module_name: str = None
    contents: str = "Contents"
    loads: str = None  # the file that the first use names, when not the module
    # Changed inside the host's load (its test pause, KELPORA_TEST_LOAD_PAUSE):
    # once it has checked the file it holds and before it loads it, and again
    # before it compares what was loaded with that file. The Windows host
    # loads by path and refuses with load_refusal; the native host loads
    # through the descriptor it checked, and the session is the bundle's as made.
    at_load: bool = False


_OUTSIDE = "its module {module} lies outside the bundle"
_NOT_A_FILE = "its PackageContents.xml is not a regular file"
_MOVED_OUT = "it lies outside its bundle, at {*}"

# Every way a part of ModuleName can end in a dot or a blank, as its first, a
# middle and its last part ({s}: the separator). Windows drops what ends such
# a part and takes "..." for a parent, so that the name checked is not the
# file opened: each is refused. "." and ".." are taken apart before that, and
# lead inside but for a ".." first; a ".." last names the folder Contents,
# which is read as inside and is no file to load. A middle part "Sub." is
# undone by the ".." after it: past the check, it would load.
_PART_ENDINGS = [
    # (the part, where it stands, ModuleName, refusal when read, refusal at the first use, the file
    # that the first use names when not the module)
    (".", "first", ".{s}Contents{s}{file}", "", "", None),
    (".", "middle", "Contents{s}.{s}{file}", "", "", None),
    (".", "last", "Contents{s}{file}{s}.", "", "", None),
    ("..", "first", "..{s}kelpora.bundle{s}Contents{s}{file}", _OUTSIDE, "", None),
    ("..", "middle", "Contents{s}..{s}Contents{s}{file}", "", "", None),
    ("..", "last", "Contents{s}{file}{s}..", "", "it is not a file", "Contents"),
    ("...", "first", "...{s}Contents{s}{file}", _OUTSIDE, "", None),
    ("...", "middle", "Contents{s}...{s}{file}", _OUTSIDE, "", None),
    ("...", "last", "Contents{s}{file}{s}...", _OUTSIDE, "", None),
] + [
    (f"a{end}", where, name.replace("{end}", end), _OUTSIDE, "", None)
    for end in (".", "..", " ", ". ")
    for where, name in (("first", "Contents{end}{s}{file}"), ("middle", "Contents{s}Sub{end}{s}..{s}{file}"),
                        ("last", "Contents{s}{file}{end}"))
]
_SEPARATORS = (("/", "slash"), ("\\", "backslash"))

LAYOUTS = [
    Layout("a module named with ../ outside the bundle", "up", _OUTSIDE),
    Layout("a module named with ..\\ outside the bundle", "up_backslash", _OUTSIDE),
    Layout("a module named with ./Contents/../../ outside the bundle", "contents_up", _OUTSIDE),
    # Windows drops a part's trailing dots and blanks, and takes "..." for a parent.
    Layout("a module named with .../ outside the bundle", "dots_up", _OUTSIDE),
    Layout("a module named with Contents\\...\\...\\ outside the bundle", "contents_dots_up", _OUTSIDE),
    Layout("a module named with a part that ends in a blank", "trailing_blank", _OUTSIDE),
    # Windows opens a device by such a name in any folder.
    Layout("a module named NUL", "device_nul", _OUTSIDE),
    Layout("a module named Contents/nul.arx", "device_contents_nul", _OUTSIDE),
    # A sibling folder whose name begins with the bundle's is not inside it.
    Layout("a module that is a link into the sibling folder kelpora.bundle-evil", "sibling_file_link", _OUTSIDE),
    Layout("a Contents folder that is a link to the sibling folder kelpora.bundle-evil", "sibling_folder_link",
           _OUTSIDE),
    Layout("a module named by an absolute path", "absolute", _OUTSIDE),
    Layout("a module that is a link to a file outside", "file_link_out", _OUTSIDE),
    Layout("a Contents folder that is a link to a folder outside", "folder_link_out", _OUTSIDE),
    Layout("a module that is a link to another file inside", "file_link_in", ""),
    Layout("no PackageContents.xml", "no_document", "it has no PackageContents.xml"),
    # Windows: its path is not found (ERROR_PATH_NOT_FOUND), not the file in it.
    Layout("the bundle a file, not a folder", "bundle_file", "it has no PackageContents.xml"),
    Layout("PackageContents.xml a link to /dev/zero", "dev_zero", _NOT_A_FILE),
    Layout("PackageContents.xml a named pipe", "fifo", _NOT_A_FILE),
    Layout("PackageContents.xml a folder", "folder", _NOT_A_FILE),
    Layout("PackageContents.xml one byte over 16 MiB", "oversized",
           f"its PackageContents.xml is larger than 16 MiB ({LIMIT + 1} bytes)"),
    Layout("PackageContents.xml of exactly 16 MiB", "at_limit", ""),
    # Read as made, then changed before the command's first use loads the module.
    Layout("a module swapped for a link out of the bundle after it was read", "swap_file_link", "",
           _MOVED_OUT),
    Layout("a Contents folder swapped for a link out of the bundle after it was read", "swap_folder_link", "",
           _MOVED_OUT),
    Layout("a module that is a dangling link out of the bundle, made real after it was read", "dangling_made_real",
           "", _MOVED_OUT),
    # Not there when the bundle is read: the load looks for it, and where it lies, when it is used.
    Layout("a module that is not there", "missing_module", "", "there is no such file"),
    Layout("a bundle in a folder named é", "under_e", ""),
    Layout("a bundle in a folder named 中", "under_zhong", ""),
    Layout("a bundle path that ends in //", "slashes", ""),
    # A sibling folder whose name begins with the bundle's, after the read too.
    Layout("a module swapped for a link into the sibling folder kelpora.bundle-evil after it was read",
           "swap_sibling_file_link", "", _MOVED_OUT),
    Layout("a Contents folder swapped for a link to the sibling folder kelpora.bundle-evil after it was read",
           "swap_sibling_folder_link", "", _MOVED_OUT),
    # Between the host's check of the file it holds and the loader's open of
    # the path, then put back before the comparison, so that the path names
    # the held file again; what is put there is the module with another word
    # in its messages, so that its run would show.
    Layout("a module swapped for a link out between the check and the load, and back before the comparison",
           "link_at_load", "", "the file loaded is not the one checked", at_load=True),
    Layout("a module swapped for another file inside between the check and the load, and back before the comparison",
           "file_at_load", "", "the file loaded is not the one checked", at_load=True),
    # Only what the checks need is read of a module, however large.
    Layout("a module sparse to 1 GiB past its own bytes", "sparse_1g", ""),
    Layout("a module sparse to 4 GiB and one byte past its own bytes", "sparse_4g", ""),
    # A dot or a blank that does not end its part is the name's own.
    Layout("a module in a folder Con.tents", "inner_dot", "", module_name="Con.tents/{file}", contents="Con.tents"),
    # Only a last part names a device.
    Layout("a module in a folder nul", "device_folder", "", module_name="Contents/nul/{file}"),
    Layout("a module in a folder .Contents", "leading_dot", "", module_name=".Contents\\{file}", contents=".Contents"),
    Layout("a module in a folder 'Mod ules'", "inner_blank", "", module_name="./Mod ules/{file}",
           contents="Mod ules"),
    Layout("a module in a folder ' Contents'", "leading_blank", "", module_name=" Contents\\{file}",
           contents=" Contents"),
] + [
    Layout(f"a ModuleName part {part!r} as its {where} part, with {word}es", f"part_{i}_{word}", refusal, load_refusal,
           module_name=name.replace("{s}", separator), loads=loads)
    for i, (part, where, name, refusal, load_refusal, loads) in enumerate(_PART_ENDINGS)
    for separator, word in _SEPARATORS
] + [
    # Every form of a device's name as the last part: with an extension, blanks
    # before it, two dots, any case; a folder of a device's name, which names none;
    # and names that only look like one.
    Layout(f"a module named {name}", f"device_{i}", refusal, module_name=name, contents=name.split("/")[0])
    for i, (name, refusal) in enumerate([
        ("Contents/COM0.arx", _OUTSIDE), ("Contents/lpt9.arx", _OUTSIDE), ("Contents/Aux .arx", _OUTSIDE),
        ("Contents/nul.tar.arx", _OUTSIDE), ("Contents/conin$.arx", _OUTSIDE), ("Contents/CONOUT$", _OUTSIDE),
        ("CONOUT$/{file}", ""),
        ("PRN  /{file}", _OUTSIDE), ("COM10/{file}", ""), ("LPT/{file}", ""), ("nul_/{file}", ""),
    ])
]


def _slug(name):
    return re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")[:60]


def stored(store, path, data):
    """path made to hold data as a hard link to the one copy of it in store,
    written there on first use: the large documents of every run and of every
    fault's tree are each made once on disk. Without a store, a file of its own."""
    if store is None:
        path.write_bytes(data)
        return
    kept = store / hashlib.sha256(data).hexdigest()
    for _ in range(5):
        try:
            os.link(kept, path)
            return
        except FileNotFoundError:
            # Not there yet, or pruned meanwhile by another run (prune_store): written whole, then linked.
            store.mkdir(parents=True, exist_ok=True)
            fresh = store / f"{kept.name}.{os.getpid()}.{threading.get_ident()}.new"
            fresh.write_bytes(data)
            os.replace(fresh, kept)
    path.write_bytes(data)


def prune_store(store, older_than_s=3600):
    """The store's documents that no bundle links to any more, and that no run
    is about to link (none made in the last older_than_s seconds), removed. A
    document that another run is still writing (stored()'s .new) goes only
    when an hour old: left by a run that was killed."""
    if store is None or not store.is_dir():
        return
    now = time.time()
    for kept in store.iterdir():
        try:
            status = kept.stat()
            age = 3600 if kept.name.endswith(".new") else older_than_s
            if status.st_nlink == 1 and now - status.st_mtime > age:
                kept.unlink()
        except FileNotFoundError:
            pass  # another run pruned it first


def _bundle(folder, text, module, module_name=None):
    """kelpora.bundle in folder with the document text and the 2026 module in Contents/."""
    bundle = folder / "kelpora.bundle"
    if folder.exists():
        shutil.rmtree(folder)
    (bundle / "Contents").mkdir(parents=True)
    shutil.copy2(module, bundle / "Contents" / module.name)
    if module_name is not None:
        text = text.replace(f'ModuleName="./Contents/{module.name}"', f'ModuleName="{module_name}"')
    (bundle / "PackageContents.xml").write_text(text, encoding="utf-8")
    return bundle


def make_document(document, folder, text, module, store=None):
    """The bundle of one document: the folder to give the host. Its document is
    a link into store (stored()), when one is given."""
    folder = folder / _slug(document.name)
    bundle = _bundle(folder, text, module)
    target = bundle / "PackageContents.xml"
    target.unlink()
    stored(store, target, document.make(text))
    (bundle / "extra.xml").write_text(EXTRA, encoding="utf-8")
    # Read, it would make the entry's own requirements admit no AutoCAD.
    (bundle / "package.dtd").write_text('<!ATTLIST RuntimeRequirements Platform CDATA "Civil3D">\n', encoding="utf-8")
    return bundle


def marked(module, windows):
    """The module's bytes with one of its messages changed: what runs of it shows."""
    encoding = "utf-16-le" if windows else "utf-32-le"  # its wchar_t
    old, new = ("Language changed to English.".encode(encoding), "Language changed to Elgnish.".encode(encoding))
    image = module.read_bytes()
    assert image.count(old) == 1, f"{module.name} holds its message {image.count(old)} times"
    return image.replace(old, new)


def make_layout(layout, folder, text, module, windows, store=None):
    """(the folder to give the host, the values of its refusal, and for a layout
    changed after it is read, what changes it) for one layout; its large
    documents are links into store (stored()), when one is given."""
    folder = folder / layout.kind
    outside = folder / "outside"
    swap = None
    name = module.name
    modules = {"up": f"../outside/{name}", "up_backslash": f"..\\outside\\{name}",
               "contents_up": f"./Contents/../../outside/{name}",
               "dots_up": f".../outside/{name}", "contents_dots_up": f"Contents\\...\\...\\outside\\{name}",
               "trailing_blank": f"./Contents /{name}", "device_nul": "NUL",
               "device_contents_nul": "Contents/nul.arx",
               "absolute": ("Z:" + str(outside / name).replace("/", "\\")) if windows else str(outside / name)}
    if layout.module_name:
        modules[layout.kind] = layout.module_name.replace("{file}", name)
    bundle = _bundle(folder, text, module, modules.get(layout.kind))
    outside.mkdir()
    shutil.copy2(module, outside / name)
    contents = bundle / "Contents"
    if layout.contents != "Contents":
        contents = contents.rename(bundle / layout.contents)
    document = bundle / "PackageContents.xml"
    if layout.module_name and layout.load_refusal:
        swap = lambda: None  # noqa: E731  (nothing changes after the read)
    if layout.kind == "file_link_out":
        (contents / name).unlink()
        os.symlink(f"../../outside/{name}", contents / name)
    elif layout.kind == "folder_link_out":
        shutil.rmtree(contents)
        os.symlink("../outside", contents)
    elif layout.kind in ("sibling_file_link", "sibling_folder_link", "swap_sibling_file_link",
                         "swap_sibling_folder_link"):
        sibling = folder / "kelpora.bundle-evil"
        sibling.mkdir()
        shutil.copy2(module, sibling / name)

        def swap():
            if layout.kind.endswith("file_link"):
                (contents / name).unlink()
                os.symlink(f"../../kelpora.bundle-evil/{name}", contents / name)
            else:
                shutil.rmtree(contents)
                os.symlink("../kelpora.bundle-evil", contents)
        if not layout.kind.startswith("swap_"):
            swap()
            swap = None
    elif layout.kind == "dangling_made_real":
        (outside / name).unlink()
        (contents / name).unlink()
        os.symlink(f"../../outside/{name}", contents / name)
        swap = lambda: shutil.copy2(module, outside / name)
    elif layout.kind == "missing_module":
        (contents / name).unlink()
        swap = lambda: None  # noqa: E731  (nothing changes after the read)
    elif layout.kind == "swap_file_link":
        def swap():
            (contents / name).unlink()
            os.symlink(f"../../outside/{name}", contents / name)
    elif layout.kind == "swap_folder_link":
        def swap():
            shutil.rmtree(contents)
            os.symlink("../outside", contents)
    elif layout.at_load:
        aside = folder / "aside"
        aside.mkdir()
        other = marked(module, windows)
        if layout.kind == "link_at_load":
            (outside / name).write_bytes(other)

        def checked():
            (contents / name).rename(aside / name)
            if layout.kind == "link_at_load":
                os.symlink(f"../../outside/{name}", contents / name)
            else:
                (contents / name).write_bytes(other)

        def loaded():
            (contents / name).unlink()
            (aside / name).rename(contents / name)
        swap = (checked, loaded)
    elif layout.kind == "device_folder":
        (contents / "nul").mkdir()
        (contents / name).rename(contents / "nul" / name)
    elif layout.kind in ("sparse_1g", "sparse_4g"):
        os.truncate(contents / name, (1 << 30) if layout.kind == "sparse_1g" else (4 << 30) + 1)
    elif layout.kind == "at_limit":
        body = text.encode()
        at = body.index(b"<ApplicationPackage")
        # Comments well within the bounds on one comment, filling the file to the byte.
        padding = LIMIT - len(body)
        comment = b"<!-- " + b"x" * 990 + b" -->\n"
        filler = comment * (padding // len(comment))
        rest = padding - len(filler)
        filler += b"<!-- " + b"x" * (rest - 10) + b" -->\n" if rest >= 10 else b"\n" * rest
        document.unlink()
        stored(store, document, body[:at] + filler + body[at:])
        assert document.stat().st_size == LIMIT
    elif layout.kind == "file_link_in":
        (bundle / "Other").mkdir()
        (contents / name).rename(bundle / "Other" / name)
        os.symlink(f"../Other/{name}", contents / name)
    elif layout.kind == "no_document":
        document.unlink()
    elif layout.kind == "bundle_file":
        shutil.rmtree(bundle)
        bundle.write_text("not a folder\n")
    elif layout.kind == "dev_zero":
        document.unlink()
        os.symlink("/dev/zero", document)
    elif layout.kind == "fifo":
        document.unlink()
        os.mkfifo(document)
    elif layout.kind == "folder":
        document.unlink()
        document.mkdir()
    elif layout.kind == "oversized":
        body = text.encode()
        at = body.index(b"<ApplicationPackage")
        padding = LIMIT + 1 - len(body) - len(b"<!--  -->\n")
        document.unlink()
        stored(store, document, body[:at] + b"<!-- " + b"x" * padding + b" -->\n" + body[at:])
    elif layout.kind in ("under_e", "under_zhong"):
        named = folder / ("é" if layout.kind == "under_e" else "中")
        named.mkdir()
        bundle.rename(named / "kelpora.bundle")
        bundle = named / "kelpora.bundle"
    argument = str(bundle) + ("//" if layout.kind == "slashes" else "")
    module_name = modules.get(layout.kind, f"./Contents/{name}")
    return argument, {"module": module_name, "loads": layout.loads}, swap
