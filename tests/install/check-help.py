#!/usr/bin/env python3
"""Checks the help pages against the resources they describe.

Every command of every menu (res/menus.cpp) and every setting of the settings dialogs
(res/dialogs.cpp: 設定 and 詳細設定) must have a section in the help: a heading whose id is
the command's or the control's name in lower case with dashes (ID_GROUP_NEWTOP ->
group-newtop, IDC_SET_TOPMOST -> set-topmost; a group of radio buttons takes the common
part of its buttons' names, IDC_SET_HIDE_NONE/..._ALL -> set-hide), and that section (the
heading up to the next heading of the same or a higher level) quotes the window's words
in 「」: the item's text (a main menu item also its menu's title, in the heading), a
setting's label (each button of a radio group) and the frame it sits in. The pages of the
help contexts (res/resourceids.h, HELP_CONTEXT_*) must exist, every link between the pages
must reach a page and an anchor, and the pages stay plain: UTF-8 with its meta charset, no
scripts, no frames, no event attributes, nothing loaded or linked from elsewhere.

Usage: check-help.py <source folder> <help folder>
Prints one line per fault and exits 1 when there is any.
"""

import html.parser
import os
import re
import sys

faults = []


def fault(text):
    faults.append(text)


# --- The resources -----------------------------------------------------------------------

LITERALS = r'(?:u"(?:[^"\\]|\\.)*"\s*)+'
TEXT = r'(?P<text>' + LITERALS + r'|TemplateText\((?P<ids>IDS_\w+)\))'


def unquote(literals):
    parts = re.findall(r'u"((?:[^"\\]|\\.)*)"', literals)
    joined = "".join(parts)
    return joined.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def string_table(source):
    table = {}
    for m in re.finditer(r'\{(IDS_\w+),\s*(' + LITERALS + r')\}', read(source)):
        table[m.group(1)] = unquote(m.group(2))
    return table


def text_of(match, strings, where):
    if match.group("ids"):
        ids = match.group("ids")
        if ids not in strings:
            fault(f"{where}: {ids} is not in the string table")
            return ""
        return strings[ids]
    return unquote(match.group("text"))


def function_body(source, pattern, where):
    """The body of the function whose header matches pattern: up to the closing brace at the
    start of a line."""
    m = re.search(pattern, source)
    if not m:
        fault(f"{where}: not found in the resources")
        return ""
    end = source.find("\n}\n", m.end())
    return source[m.end():end]


def menu_items(res, strings):
    """(menu, popup title, command name, text) of every command of every menu."""
    source = read(os.path.join(res, "menus.cpp"))
    items = []
    menus = re.findall(r'SMenuTemplate (\w+)\(\) \{', source)
    if not menus:
        fault("menus.cpp: no menu found")
    for menu in menus:
        body = function_body(source, r'SMenuTemplate ' + menu + r'\(\) \{', menu)
        found = 0
        popup = None
        for m in re.finditer(r'Popup\(u"([^"]*)"|Command\((ID_\w+),\s*' + TEXT, body):
            if m.group(1) is not None:
                popup = m.group(1)
                continue
            found += 1
            items.append((menu, popup, m.group(2), text_of(m, strings, menu)))
        # Every command names its ID_ constant: one the parser did not take is a new form.
        named = len(re.findall(r"\bID_\w+", body))
        if found != named:
            fault(f"menus.cpp, {menu}: {named} commands, {found} understood;"
                  " teach check-help.py the new form")
    if not items:
        fault("menus.cpp: no command found")
    return items


def dialog_controls(res, strings, dialog):
    source = read(os.path.join(res, "dialogs.cpp"))
    m = re.search(r"\b" + dialog + r",", source)
    if not m:
        fault(f"dialogs.cpp: {dialog} not found")
        return []
    body = source[source.rfind("\nSDialogTemplate ", 0, m.start()):source.find("\n}\n", m.end())]
    pattern = (r'\{(?P<id>\w+),\s*K::(?P<kind>\w+),\s*' + TEXT +
               r',\s*(?P<x>\d+),\s*(?P<y>\d+),\s*(?P<cx>\d+),\s*(?P<cy>\d+),\s*(?P<style>[^,}]*)')
    controls = []
    for m in re.finditer(pattern, body, re.S):
        controls.append({
            "id": m.group("id"), "kind": m.group("kind"), "text": text_of(m, strings, dialog),
            "x": int(m.group("x")), "y": int(m.group("y")), "cx": int(m.group("cx")),
            "cy": int(m.group("cy")), "group": "CS_GROUP" in m.group("style")})
    if len(controls) != body.count("K::"):
        fault(f"dialogs.cpp, {dialog}: {body.count('K::')} controls, {len(controls)} understood;"
              " teach check-help.py the new form")
    return controls


def anchor(name, prefix):
    return name[len(prefix):].strip("_").lower().replace("_", "-")


def bare(text):
    """A label as it is quoted in prose: without its access key and its closing colon."""
    text = re.sub(r"\(&.\)|&", "", text)
    return text.rstrip("：:").strip()


def settings(res, strings, dialog):
    """(anchor, [labels], frame) of every setting of a dialog: each check box, each edit and
    each group of radio buttons."""
    controls = dialog_controls(res, strings, dialog)
    frames = [c for c in controls if c["kind"] == "GroupBox"]
    statics = [c for c in controls if c["kind"] == "Static" and c["text"]]

    def frame_of(c):
        around = [f for f in frames if f["x"] <= c["x"] < f["x"] + f["cx"]
                  and f["y"] <= c["y"] < f["y"] + f["cy"]]
        return around[0]["text"] if around else None

    def label_of(edit):
        beside = [s for s in statics if s["x"] + s["cx"] <= edit["x"]
                  and edit["y"] <= s["y"] + s["cy"] / 2 <= edit["y"] + edit["cy"]]
        if not beside:
            fault(f"{dialog}: the edit {edit['id']} has no label on its left")
            return ""
        return max(beside, key=lambda s: s["x"])["text"]

    found = []
    radios = []

    def close_radios():
        if radios:
            names = [r["id"] for r in radios]
            common = os.path.commonprefix(names)
            common = common[:common.rfind("_") + 1] if len(names) > 1 else common
            found.append((anchor(common, "IDC_"), [r["text"] for r in radios], frame_of(radios[0])))
            radios.clear()

    for c in controls:
        if c["kind"] == "RadioButton":
            if c["group"]:
                close_radios()
            radios.append(c)
            continue
        close_radios()
        if c["kind"] == "CheckBox":
            found.append((anchor(c["id"], "IDC_"), [c["text"]], frame_of(c)))
        elif c["kind"] == "Edit":
            found.append((anchor(c["id"], "IDC_"), [label_of(c)], frame_of(c)))
    close_radios()
    if not found:
        fault(f"{dialog}: no setting found")
    return found


def help_contexts(res):
    return [int(n) for n in re.findall(r'HELP_CONTEXT_\w+\s*=\s*(\d+)', read(os.path.join(res, "resourceids.h")))]


# --- The pages ---------------------------------------------------------------------------

class Page(html.parser.HTMLParser):
    """A help page: its ids, its links, and for each heading the text from the heading to
    where its section ends (the next heading of the same or a higher level)."""

    def __init__(self, name):
        super().__init__(convert_charrefs=True)
        self.name = name
        self.ids = set()
        self.headings = []  # [level, id, heading text, section text]
        self.open_heading = None
        self.open_sections = []
        self.links = []
        self.charset = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("script", "iframe", "frame", "object", "embed", "link", "base", "form"):
            fault(f"{self.name}: <{tag}> in a help page")
        for key, value in attrs:
            if key.startswith("on"):
                fault(f"{self.name}: the event attribute {key} in <{tag}>")
            if key in ("src", "srcset", "action", "data"):
                fault(f"{self.name}: <{tag} {key}=...> loads something")
            if key == "href" and value is not None:
                self.links.append(value)
            if key == "style" and value and "url(" in value:
                fault(f"{self.name}: a style in <{tag}> loads something")
        if tag == "meta" and a.get("charset", "").lower() == "utf-8":
            self.charset = True
        if "id" in a:
            if a["id"] in self.ids:
                fault(f"{self.name}: the id {a['id']} twice")
            self.ids.add(a["id"])
        if re.fullmatch(r"h[1-6]", tag):
            level = int(tag[1])
            self.open_sections = [h for h in self.open_sections if h[0] < level]
            self.open_heading = [level, a.get("id"), "", ""]
            self.headings.append(self.open_heading)
            self.open_sections.append(self.open_heading)

    def handle_endtag(self, tag):
        if re.fullmatch(r"h[1-6]", tag):
            self.open_heading = None

    def handle_data(self, data):
        if self.open_heading is not None:
            self.open_heading[2] += data
        for h in self.open_sections:
            h[3] += data


def parse_page(path):
    raw = open(path, "rb").read()
    name = os.path.basename(path)
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        fault(f"{name}: not UTF-8 ({e})")
        text = raw.decode("utf-8", "replace")
    page = Page(name)
    page.feed(text)
    page.close()
    if "url(" in re.sub(r"(?s)<!--.*?-->", "", text).split("</style>")[0] or "@import" in text:
        fault(f"{name}: the stylesheet loads something")
    if not page.charset:
        fault(f"{name}: no <meta charset=\"utf-8\">")
    return page


def main():
    source, folder = sys.argv[1], sys.argv[2]
    res = os.path.join(source, "res")
    strings = string_table(os.path.join(res, "strings.cpp"))

    pages = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".html"):
            pages[name] = parse_page(os.path.join(folder, name))
    for number in help_contexts(res):
        if f"{number}.html" not in pages:
            fault(f"the help context {number} has no page {number}.html")

    sections = {}
    for name, page in pages.items():
        for level, hid, heading, text in page.headings:
            if hid:
                sections[hid] = (name, " ".join(heading.split()), text)

    # Links between the pages reach a page and an anchor; nothing leads elsewhere.
    for name, page in pages.items():
        for link in page.links:
            if re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", link) or link.startswith("//"):
                fault(f"{name}: a link leads out of the help: {link}")
                continue
            target, _, frag = link.partition("#")
            target = target or name
            if target not in pages:
                fault(f"{name}: a link to a missing page: {link}")
            elif frag and frag not in pages[target].ids:
                fault(f"{name}: a link to a missing anchor: {link}")

    def section(hid, what):
        if hid not in sections:
            fault(f"{what}: no help section with the id \"{hid}\"")
            return None
        return sections[hid]

    def quotes(hid, found, text, what):
        name, heading, body = found
        if f"「{text}」" not in body:
            fault(f"{what}: the section \"{hid}\" ({name}) does not quote 「{text}」")

    for menu, popup, command, text in menu_items(res, strings):
        hid = anchor(command, "ID_")
        what = f"the menu command {text} ({menu})"
        found = section(hid, what)
        if not found:
            continue
        quotes(hid, found, bare(text), what)
        if menu == "MainMenu":
            quotes(hid, found, bare(popup), what)
            if bare(text) not in found[1]:
                fault(f"{what}: the heading of \"{hid}\" does not name it: {found[1]}")

    for dialog in ("IDD_SETTING", "IDD_ADVANCED"):
        for hid, labels, frame in settings(res, strings, dialog):
            what = f"the setting {' / '.join(labels)} ({dialog})"
            found = section(hid, what)
            if not found:
                continue
            for label in labels:
                quotes(hid, found, bare(label), what)
            if frame:
                quotes(hid, found, bare(frame), what)

    for f in faults:
        print(f"help: {f}")
    if not faults:
        print(f"help: {len(pages)} pages, {len(sections)} sections: every menu command and "
              "setting has its section")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
