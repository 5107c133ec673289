#!/usr/bin/env python3
"""The commands and build paths that README.md and TESTING.md name exist.

Every `build/...` path in the two files must exist in the plain build tree,
and every command of their fenced ``sh`` blocks (and every inline command
that starts with a path of the checkout, cmake or ctest) must be something
that runs: a program of the build, a file of the checkout, a shell builtin
or a command of the machine; `--target` names targets of the build, `-L`
and `-LE` labels of its tests, and `-R` at least one test. A path that a
later stage makes (build-asan/, build-fuzz/) or a test run leaves behind is
not the plain build's and is not looked at; what follows a `cd` on the same
line is relative to somewhere else and is not looked at either.

usage: docs_commands_test.py SOURCE-DIR BUILD-DIR
"""
import os
import re
import shlex
import shutil
import subprocess
import sys

SOURCE, BUILD = (os.path.realpath(p) for p in sys.argv[1:3])
DOCUMENTS = ["README.md", "TESTING.md"]
# Words that run the command after them.
PREFIXES = {"sudo", "nohup", "exec", "env", "command", "time"}
SEPARATORS = {"&&", "||", ";", "|", "&", "(", ")"}
PLACEHOLDER = re.compile(r"[<>*|]|\.\.\.|[A-Z]{2,}$")

failures = []


def fail(document, text, why):
    failures.append(f"{document}: {why}: {text}")


def ninja_targets():
    out = subprocess.run(["ninja", "-C", BUILD, "-t", "targets", "all"], capture_output=True,
                         text=True, check=True).stdout
    return {line.split(":", 1)[0] for line in out.splitlines() if ":" in line}


def test_labels():
    out = subprocess.run(["ctest", "--test-dir", BUILD, "--print-labels"], capture_output=True,
                         text=True, check=True).stdout
    return {line.strip() for line in out.splitlines()[1:] if line.startswith("  ")}


def tests_matching(regex):
    out = subprocess.run(["ctest", "--test-dir", BUILD, "-N", "-R", regex], capture_output=True,
                         text=True).stdout
    match = re.search(r"Total Tests: (\d+)", out)
    return int(match.group(1)) if match else 0


TARGETS = ninja_targets()
LABELS = test_labels()
SEARCH = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])


def build_path_exists(path):
    rest = path[len("build/"):].rstrip("/")
    return os.path.exists(os.path.join(BUILD, rest))


def check_build_paths(document, text):
    for match in re.finditer(r"(?<![\w./-])build/[\w./+-]*", text):
        path = match.group(0).rstrip(".,:;")
        if PLACEHOLDER.search(path):
            continue
        if not build_path_exists(path):
            fail(document, path, "no such path in the build tree")


def runs(word):
    if word.startswith("build/"):
        return build_path_exists(word)
    if word.startswith(("build-asan/", "build-fuzz/")):
        return True  # a later stage's tree
    if "/" in word:
        if word.startswith(("/", "~")):
            return os.path.exists(os.path.expanduser(word))
        return os.path.exists(os.path.join(SOURCE, word))
    if subprocess.run(["bash", "-c", 'type -t "$0" >/dev/null', word]).returncode == 0:
        return True
    return shutil.which(word, path=SEARCH) is not None


def option_values(words, option):
    values = []
    for i, word in enumerate(words):
        if word == option:
            for value in words[i + 1:]:
                if value.startswith("-"):
                    break
                if not re.fullmatch(r"[A-Z][A-Z_-]*", value):  # a placeholder: LABEL, REGEX
                    values.append(value)
                if option != "--target":
                    break
    return values


def check_command(document, words, text):
    while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
        words = words[1:]
    while words and words[0] in PREFIXES:
        words = words[1:]
    if not words:
        return
    program = words[0]
    if not runs(program):
        fail(document, text, f"{program} does not run here")
        return
    if program == "cmake" and "--build" in words:
        tree = option_values(words, "--build")
        if tree == ["build"]:
            for target in option_values(words, "--target"):
                if target not in TARGETS:
                    fail(document, text, f"no target {target}")
    if program == "ctest" or program in ("./test.sh",):
        tree = option_values(words, "--test-dir")
        if program == "ctest" and tree != ["build"]:
            return
        for option in ("-L", "-LE"):
            for value in option_values(words, option):
                for label in value.split("|"):
                    if label not in LABELS:
                        fail(document, text, f"no label {label}")
        for regex in option_values(words, "-R"):
            if tests_matching(regex) == 0:
                fail(document, text, f"no test matches {regex}")


def split_commands(line):
    lexer = shlex.shlex(line, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    lexer.commenters = "#"
    command = []
    for token in lexer:
        if token in SEPARATORS:
            yield command
            command = []
        else:
            command.append(token)
    yield command


def check_line(document, line):
    for words in split_commands(line):
        if words[:1] == ["cd"]:
            return
        check_command(document, words, line)


def shell_lines(block):
    joined = block.replace("\\\n", " ")
    for line in joined.splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            yield line


INLINE_COMMAND = re.compile(r"^(\./|scripts/|bench/|build/|cmake |ctest |sudo )")


def main():
    checked = 0
    for document in DOCUMENTS:
        with open(os.path.join(SOURCE, document), encoding="utf-8") as f:
            text = f.read()
        check_build_paths(document, text)
        for block in re.findall(r"^```sh\n(.*?)^```", text, re.S | re.M):
            for line in shell_lines(block):
                check_line(document, line)
                checked += 1
        prose = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
        for span in re.findall(r"`([^`\n]+)`", prose):
            if INLINE_COMMAND.match(span) and not PLACEHOLDER.search(span.split()[0]):
                check_line(document, span)
                checked += 1
    if checked < 20:
        failures.append(f"only {checked} commands found: the parser no longer reads the documents")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"PASS: {checked} commands and every build path of {' and '.join(DOCUMENTS)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
