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
import os
import re
import shutil

SERIES = "R25.1"
YEAR = 2026
LIMIT = 16 << 20  # the host's limit on PackageContents.xml
# The bounds both hosts hold a document to: a value, text or comment; a name; an element's attributes.
SHAPE_RUN, SHAPE_NAME, SHAPE_ATTRIBUTES = 1000000, 10000, 100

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
    Document("an internal DTD whose entity gives the series",
             _text(lambda t: _entry(_doctype(t, f'<!ENTITY max "{SERIES}">'),
                                    lambda b: b.replace(f'SeriesMax="{SERIES}"', 'SeriesMax="&max;"'))), True),
    Document("an external DTD, which is never fetched",
             _text(lambda t: _entry(_external_dtd(t), _inner_requirements)), True),
    Document("an element and an attribute with an undeclared namespace prefix",
             _text(lambda t: _inside_root(t, '<x:Notes y:note="1" />')), True),
    Document("names and text outside ASCII, C1 controls among them",
             _text(lambda t: _inside_root(t, '<Anmerkung Größe="中文 \u0085">\u0090 €</Anmerkung>')), True),
    Document("elements nested 257 deep, the root among them", _text(lambda t: _deep(t, 256)), True),
    # The bounds that both hosts hold a document to, at their limits (xml_shape.cpp).
    Document("an attribute value of 1,000,000 characters",
             _text(_inside_root_markup(f'<Notes note="{"v" * SHAPE_RUN}" />')), True),
    Document("a comment of 1,000,000 characters", _text(_inside_root_markup(f"<!--{'c' * SHAPE_RUN}-->")), True),
    Document("text of 1,000,000 characters", _text(_inside_root_markup(f"<Notes>{'t' * SHAPE_RUN}</Notes>")), True),
    Document("an element name of 10,000 characters", _text(_inside_root_markup(f"<{'N' * SHAPE_NAME} />")), True),
    Document("an element with 100 attributes", _text(_attributes(SHAPE_ATTRIBUTES)), True),
    Document("an entity expanded to 1,000,000 characters in a value",
             _text(_entity_in_value(1000, 1000)), True),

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
    Document("elements nested 258 deep", _text(lambda t: _deep(t, 257)), False),
    # XML 1.0's rule for UTF-16, which MSXML holds to and expat does not.
    Document("UTF-16 without its byte-order mark",
             lambda t: _declared(t, "UTF-16").encode("utf-16-le"), False),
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
                                    lambda b: re.sub(r"<Command [^>]*>", "&command;", b))), False),
    Document("an entity in element content that holds text",
             _text(lambda t: _inside_root(_doctype(t, '<!ENTITY note "a note">'), "<Notes>&note;</Notes>")), False),
    # Expat gives an element the defaults of an attribute-list declaration,
    # Wine's MSXML does not: neither host reads one.
    Document("an internal DTD that gives an attribute a default",
             _text(lambda t: _entry(_doctype(t, '<!ATTLIST RuntimeRequirements Platform CDATA "Civil3D">'),
                                    _inner_requirements)), False),
    Document("an external entity in element content",
             _text(lambda t: _inside_root(_doctype(t, '<!ENTITY extra SYSTEM "extra.xml">'), "&extra;")), False),
    # Beyond the bounds, refused by both hosts before their parsers see it.
    Document("an attribute value of 1,000,001 characters",
             _text(_inside_root_markup(f'<Notes note="{"v" * (SHAPE_RUN + 1)}" />')), False),
    Document("an attribute value of over 10 MB", _text(_inside_root_markup(f'<Notes note="{"v" * (10 << 20)}" />')), False),
    Document("a comment of 1,000,001 characters", _text(_inside_root_markup(f"<!--{'c' * (SHAPE_RUN + 1)}-->")), False),
    Document("text of over 10 MB", _text(_inside_root_markup(f"<Notes>{'t' * (10 << 20)}</Notes>")), False),
    Document("an element name of 10,001 characters", _text(_inside_root_markup(f"<{'N' * (SHAPE_NAME + 1)} />")),
             False),
    Document("an element name of 50,001 characters", _text(_inside_root_markup(f"<{'N' * 50001} />")), False),
    Document("an element with 101 attributes", _text(_attributes(SHAPE_ATTRIBUTES + 1)), False),
    Document("an element with 100,000 attributes", _text(_attributes(100000)), False),
    Document("an entity expanded to more than 1 MiB in a value", _text(_entity_in_value(100000, 11)), False),
    Document("a 1 MB entity referred to 15,000 times in a value", _text(_entity_in_value(1 << 20, 15000)), False),
    Document("a default namespace", _text(lambda t: t.replace("<ApplicationPackage", '<ApplicationPackage xmlns="urn:x"', 1)),
             False),
    Document("an attribute-list declaration after an entity whose value holds ']>'",
             _text(lambda t: _entry(_doctype(t, '<!ENTITY e "]>"><!ATTLIST RuntimeRequirements Platform CDATA "Civil3D">'),
                                    _inner_requirements)), False),
    Document("an attribute-list declaration after a comment that holds ']>'",
             _text(lambda t: _entry(_doctype(t, '<!-- ]> --><!ATTLIST RuntimeRequirements Platform CDATA "Civil3D">'),
                                    _inner_requirements)), False),
    Document("an attribute-list declaration through a parameter entity",
             _text(lambda t: _entry(_doctype(t, "<!ENTITY % a '<!ATTLIST RuntimeRequirements Platform CDATA \"Civil3D\">'>%a;"),
                                    _inner_requirements)), False),
    Document("an attribute-list declaration in an entity's value",
             _text(lambda t: _doctype(t, "<!ENTITY e '<!ATTLIST RuntimeRequirements Platform CDATA \"Civil3D\">'>")),
             False),
    Document("UTF-8 with its byte-order mark twice", lambda t: b"\xef\xbb\xbf\xef\xbb\xbf" + t.encode(), False),
    Document("UTF-16 with an odd byte at its end",
             lambda t: b"\xff\xfe" + _declared(t, "UTF-16").encode("utf-16-le") + b"\n", False),
    Document("entities that expand a billion times", _text(lambda t: _doctype(t, _laughs()).replace(
        "Hands back", "&l9;")), False),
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


_OUTSIDE = "its module {module} lies outside the bundle"
_NOT_A_FILE = "its PackageContents.xml is not a regular file"
_MOVED_OUT = "it lies outside its bundle, at {*}"

LAYOUTS = [
    Layout("a module named with ../ outside the bundle", "up", _OUTSIDE),
    Layout("a module named with ..\\ outside the bundle", "up_backslash", _OUTSIDE),
    Layout("a module named with ./Contents/../../ outside the bundle", "contents_up", _OUTSIDE),
    # Windows drops a part's trailing dots and blanks, and takes "..." for a parent.
    Layout("a module named with .../ outside the bundle", "dots_up", _OUTSIDE),
    Layout("a module named with Contents\\...\\...\\ outside the bundle", "contents_dots_up", _OUTSIDE),
    Layout("a module named with a part that ends in a blank", "trailing_blank", _OUTSIDE),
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
]


def _slug(name):
    return re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")[:60]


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


def make_document(document, folder, text, module):
    """The bundle of one document: the folder to give the host."""
    folder = folder / _slug(document.name)
    bundle = _bundle(folder, text, module)
    (bundle / "PackageContents.xml").write_bytes(document.make(text))
    (bundle / "extra.xml").write_text(EXTRA, encoding="utf-8")
    # Read, it would make the entry's own requirements admit no AutoCAD.
    (bundle / "package.dtd").write_text('<!ATTLIST RuntimeRequirements Platform CDATA "Civil3D">\n', encoding="utf-8")
    return bundle


def make_layout(layout, folder, text, module, windows):
    """(the folder to give the host, the values of its refusal, and for a layout
    changed after it is read, what changes it) for one layout."""
    folder = folder / layout.kind
    outside = folder / "outside"
    swap = None
    name = module.name
    modules = {"up": f"../outside/{name}", "up_backslash": f"..\\outside\\{name}",
               "contents_up": f"./Contents/../../outside/{name}",
               "dots_up": f".../outside/{name}", "contents_dots_up": f"Contents\\...\\...\\outside\\{name}",
               "trailing_blank": f"./Contents /{name}",
               "absolute": ("Z:" + str(outside / name).replace("/", "\\")) if windows else str(outside / name)}
    bundle = _bundle(folder, text, module, modules.get(layout.kind))
    outside.mkdir()
    shutil.copy2(module, outside / name)
    contents = bundle / "Contents"
    document = bundle / "PackageContents.xml"
    if layout.kind == "file_link_out":
        (contents / name).unlink()
        os.symlink(f"../../outside/{name}", contents / name)
    elif layout.kind == "folder_link_out":
        shutil.rmtree(contents)
        os.symlink("../outside", contents)
    elif layout.kind in ("sibling_file_link", "sibling_folder_link"):
        sibling = folder / "kelpora.bundle-evil"
        sibling.mkdir()
        shutil.copy2(module, sibling / name)
        if layout.kind == "sibling_file_link":
            (contents / name).unlink()
            os.symlink(f"../../kelpora.bundle-evil/{name}", contents / name)
        else:
            shutil.rmtree(contents)
            os.symlink("../kelpora.bundle-evil", contents)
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
    elif layout.kind == "at_limit":
        body = text.encode()
        at = body.index(b"<ApplicationPackage")
        # Comments well within the bounds on one comment, filling the file to the byte.
        padding = LIMIT - len(body)
        comment = b"<!-- " + b"x" * 990 + b" -->\n"
        filler = comment * (padding // len(comment))
        rest = padding - len(filler)
        filler += b"<!-- " + b"x" * (rest - 10) + b" -->\n" if rest >= 10 else b"\n" * rest
        document.write_bytes(body[:at] + filler + body[at:])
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
        document.write_bytes(body[:at] + b"<!-- " + b"x" * padding + b" -->\n" + body[at:])
    elif layout.kind in ("under_e", "under_zhong"):
        named = folder / ("é" if layout.kind == "under_e" else "中")
        named.mkdir()
        bundle.rename(named / "kelpora.bundle")
        bundle = named / "kelpora.bundle"
    argument = str(bundle) + ("//" if layout.kind == "slashes" else "")
    module_name = modules.get(layout.kind, f"./Contents/{name}")
    return argument, {"module": module_name}, swap
