#!/usr/bin/env python3
"""Checks the documentation against the tree: every relative link of README.md and docs/*.md names a file
that exists (and, with #anchor, a heading of that page), and every code block the README shows is text
of a file in examples/, which CI builds and runs, so the README cannot show code that no longer works.
A README block may leave parts out with a comment line that starts with "..." ("/* ... */", "# ...");
each run of lines between such lines must stand, contiguous and unchanged, in one example file.
Usage: check_docs.py [SOURCE_DIR]. Prints each problem; status 1 if any."""
import pathlib
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.S | re.M)
ELISION = re.compile(r"^\s*(/\*|#|//) \.\.\.")


def anchors(page):
    """The anchors GitHub gives a page's headings: lower case, punctuation dropped, spaces to hyphens."""
    text = FENCE.sub("", page.read_text())
    found = set()
    for heading in re.findall(r"^#+ (.*)$", text, re.M):
        found.add(re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-"))
    return found


def link_problems(page):
    problems = []
    for target in LINK.findall(FENCE.sub("", page.read_text())):
        if re.match(r"[a-z]+:", target):
            continue  # another site
        path, _, anchor = target.partition("#")
        file = (page.parent / path).resolve() if path else page
        if not file.exists():
            problems.append(f"{page.name}: link to {target}: no such file")
        elif anchor and file.suffix == ".md" and anchor not in anchors(file):
            problems.append(f"{page.name}: link to {target}: no such heading")
    return problems


def code_problems(readme, examples):
    texts = [f.read_text() for f in sorted(examples.iterdir()) if f.is_file()]
    problems = []
    for language, block in FENCE.findall(readme.read_text()):
        runs, run = [], []
        for line in block.splitlines():
            if ELISION.match(line):
                runs.append(run)
                run = []
            else:
                run.append(line)
        runs.append(run)
        for run in filter(None, runs):
            text = "\n".join(run) + "\n"
            if not any(text in example for example in texts):
                problems.append(f"README.md: a {language or 'plain'} block is not in examples/:\n{text}")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    problems = [p for page in pages for p in link_problems(page)]
    problems += code_problems(root / "README.md", root / "examples")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
