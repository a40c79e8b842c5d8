#!/usr/bin/env python3
"""Checks the documents a reader follows from the README.

check_doc_links.py SOURCE_ROOT

- Every relative link of README.md and doc/*.md leads to a file of the tree,
  and every anchor (#...) to a heading of the document it names, as GitHub
  makes anchors from headings.
- The README's two commands at its top are the set-up and the test command:
  the second is the one .ci/run runs, and the first names only files of the
  tree.
Exit 0 when all hold, 1 with one line per fault otherwise.
"""

import pathlib
import re
import sys

LINK = re.compile(r"(?<!!)\[(?:[^\]\\]|\\.)*\]\(([^()\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose(text):
    """The text with fenced code blocks and inline code blanked, lines kept,
    so that a link's text may run over a line end."""
    fenced = False
    lines = []
    for line in text.split("\n"):
        if FENCE.match(line):
            fenced = not fenced
            lines.append("")
        else:
            lines.append("" if fenced else line)
    return re.sub(r"`[^`\n]*`", lambda m: " " * len(m.group(0)), "\n".join(lines))


def anchor_of(heading):
    """GitHub's anchor of a heading: lower case, markup and punctuation
    dropped (hyphens and underscores stay), blanks made hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        seen = {}
        found = set()
        fenced = False
        for line in path.read_text(encoding="utf-8").split("\n"):
            if FENCE.match(line):
                fenced = not fenced
                continue
            match = None if fenced else HEADING.match(line)
            if match:
                anchor = anchor_of(match.group(2))
                count = seen.get(anchor, 0)
                seen[anchor] = count + 1
                found.add(anchor if count == 0 else f"{anchor}-{count}")
        cache[path] = found
    return cache[path]


def check_links(root, document, faults):
    text = prose(document.read_text(encoding="utf-8"))
    name = document.relative_to(root)
    for match in LINK.finditer(text):
        number = text.count("\n", 0, match.start()) + 1
        target = match.group(1)
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
            continue  # http:, https:, mailto:
        path_part, _, anchor = target.partition("#")
        linked = (document.parent / path_part).resolve() if path_part else document
        if path_part and not linked.exists():
            faults.append(f"{name}:{number}: {target}: no such file")
            continue
        if root.resolve() not in [linked.resolve(), *linked.resolve().parents]:
            faults.append(f"{name}:{number}: {target}: outside the tree")
            continue
        if anchor:
            if linked.suffix != ".md" or linked.is_dir():
                faults.append(f"{name}:{number}: {target}: an anchor into a file that is not Markdown")
            elif anchor not in anchors(linked):
                faults.append(f"{name}:{number}: {target}: no heading with anchor #{anchor}")


def check_commands(root, faults):
    text = (root / "README.md").read_text(encoding="utf-8")
    blocks = re.findall(r"^```sh\n(.*?)\n```$", text, re.M | re.S)
    if len(blocks) < 2:
        faults.append("README.md: fewer than two sh blocks at its top")
        return
    setup, test = blocks[0].strip(), blocks[1].strip()
    before = text[: text.index("```sh")]
    if [line for line in before.split("\n") if line.strip() and not line.startswith("# ")]:
        faults.append("README.md: text before its two commands")
    ci_run = (root / ".ci/run").read_text(encoding="utf-8")
    runs = [line.split(None, 1)[1].strip() for line in ci_run.split("\n") if line.startswith("exec ")]
    if runs != [test]:
        faults.append(f"README.md: its test command {test!r} is not the one .ci/run runs {runs!r}")
    if not setup.startswith("tools/install-deps.sh build && "):
        faults.append(f"README.md: its first command does not start by installing the build's packages: {setup!r}")
    for named in ["tools/install-deps.sh", test.split()[0]] + re.findall(r"\b(?:data|examples)/[\w./-]*|\bexamples\b", setup):
        if not (root / named).exists():
            faults.append(f"README.md: its commands name {named}, which the tree lacks")


def main():
    root = pathlib.Path(sys.argv[1])
    faults = []
    for document in [root / "README.md", *sorted((root / "doc").glob("*.md"))]:
        check_links(root, document, faults)
    check_commands(root, faults)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
