"""The documents say what the manual pages say: README's table of exit
statuses of each program lists the statuses of its manual page's EXIT STATUS,
and the programs CHANGELOG.md introduces (items "- NAME: SUMMARY...") are the
programs with a manual page, each with its page's one-line summary.

    documents_agree.py SOURCE_DIR
"""
import pathlib
import re
import sys


def manual_pages(doc):
    """{program: (summary, [exit statuses])} from doc/*.1."""
    pages = {}
    for page in sorted(doc.glob("*.1")):
        sections, current = {}, None
        for line in page.read_text(encoding="utf-8").splitlines():
            if line.startswith(".SH "):
                current = line[4:].strip('"')
                sections[current] = []
            elif current:
                sections[current].append(line)
        name_line = " ".join(sections.get("NAME", []))
        match = re.fullmatch(r"(\S+) \\- (.*)", name_line)
        if not match:
            sys.exit(f"{page}: no NAME line of the form 'program \\- summary'")
        lines = sections.get("EXIT STATUS", [])
        statuses = [lines[i + 1][3:].strip() for i, line in enumerate(lines[:-1])
                    if line == ".TP" and re.fullmatch(r"\.B \d+", lines[i + 1])]
        if not statuses:
            sys.exit(f"{page}: no exit status in its EXIT STATUS section")
        pages[match[1]] = (match[2].replace("\\-", "-"), statuses)
    return pages


def readme_statuses(readme):
    """{program: [exit statuses]} from the tables headed "| PROGRAM exit status |"."""
    tables, current = {}, None
    for line in readme.read_text(encoding="utf-8").splitlines():
        header = re.match(r"\| (\S+) exit status \|", line)
        if header:
            current = tables.setdefault(header[1], [])
        elif current is not None and line.startswith("|"):
            row = re.match(r"\| (\d+) \|", line)
            if row:
                current.append(row[1])
        else:
            current = None
    return tables


def changelog_programs(changelog):
    """{program: item text} of the items "- NAME: ..." of CHANGELOG.md."""
    items, item = [], None
    for line in changelog.read_text(encoding="utf-8").splitlines():
        if line.startswith("- "):
            item = [line[2:]]
            items.append(item)
        elif line.startswith("  ") and item is not None:
            item.append(line.strip())
        else:
            item = None
    programs = {}
    for text in (" ".join(item) for item in items):
        match = re.match(r"(bermifier[\w-]*): (.*)", text)
        if match:
            programs.setdefault(match[1], match[2])
    return programs


def main():
    source = pathlib.Path(sys.argv[1])
    pages = manual_pages(source / "doc")
    readme = readme_statuses(source / "README.md")
    changelog = changelog_programs(source / "CHANGELOG.md")
    faults = []
    for program, (summary, statuses) in pages.items():
        listed = readme.get(program)
        if listed is None:
            faults.append(f"README.md has no table '| {program} exit status |'")
        elif sorted(listed, key=int) != sorted(statuses, key=int):
            faults.append(f"README.md lists the exit statuses {', '.join(listed)} of {program}, "
                          f"its manual page {', '.join(statuses)}")
        item = changelog.get(program)
        if item is None:
            faults.append(f"CHANGELOG.md has no item '- {program}: {summary}.'")
        elif not item.lower().startswith(summary.lower() + "."):
            faults.append(f"CHANGELOG.md describes {program} as '{item}', its manual page as '{summary}'")
    for program in sorted(set(readme) - set(pages)):
        faults.append(f"README.md lists exit statuses of {program}, which has no manual page in doc/")
    for program in sorted(set(changelog) - set(pages)):
        faults.append(f"CHANGELOG.md introduces {program}, which has no manual page in doc/")
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"documents agree: {', '.join(pages)}")


main()
