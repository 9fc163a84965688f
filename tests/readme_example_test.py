"""README's example session is what the program prints: a fresh copy of
examples/demo/, run with /V /B and the answers README gives (ENTER at the
first prompt, y at the question), which are also the answers scripts/demo.sh
gives without a terminal.

    readme_example_test.py SOURCE_DIR PROGRAM
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile


def readme_example(readme):
    lines = readme.read_text(encoding="utf-8").splitlines()
    start = lines.index("## Example session")
    opening = lines.index("```", start)
    closing = lines.index("```", opening + 1)
    return lines[opening + 1:closing]


def main():
    source, program = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).resolve()
    expected = readme_example(source / "README.md")
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch) / "demo"
        shutil.copytree(source / "examples" / "demo", folder)
        run = subprocess.run([str(program), "/V", "/B"], cwd=folder, input=b"\ny", capture_output=True, timeout=60)
    printed = run.stdout.decode("utf-8").splitlines()
    while printed and printed[-1] == "":
        printed.pop()
    if run.returncode != 0:
        sys.exit(f"the run ended with status {run.returncode}: {run.stderr.decode('utf-8', 'replace')}")
    if printed != expected:
        for number, (line, wanted) in enumerate(zip(printed + [""] * len(expected), expected + [""] * len(printed))):
            if line != wanted:
                sys.exit(f"line {number + 1}: the program printed {line!r}, README shows {wanted!r}")
    print(f"README's example session: {len(expected)} lines, as printed")


main()
