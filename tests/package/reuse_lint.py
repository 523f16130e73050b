#!/usr/bin/env python3
"""Runs `reuse lint` on the project's own files: in a git checkout, on the checkout (reuse leaves
out what git ignores by itself); in any other tree (a copy such as scripts/in-debian.sh makes, an
unpacked source), on a copy of the tree without what the .gitignore files name, so that build
folders with Qt's generated sources are not linted as the project's files.

Usage: reuse_lint.py SOURCE-DIR
"""

import fnmatch
import os
import shutil
import subprocess
import sys
import tempfile


def ignore_rules(folder):
    """The patterns of folder/.gitignore as (pattern, anchored, folders only); the forms this
    project's .gitignore files use: comments, /anchored, folder/, and * globs, no negation."""
    rules = []
    try:
        with open(os.path.join(folder, ".gitignore"), encoding="utf-8") as file:
            lines = file.read().splitlines()
    except FileNotFoundError:
        return rules
    for line in lines:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("!"):
            sys.exit(f"{folder}/.gitignore: negated patterns are not read here: {line}")
        folders_only = line.endswith("/")
        line = line.rstrip("/")
        anchored = "/" in line
        rules.append((line.lstrip("/"), anchored, folders_only))
    return rules


def ignored(relative, is_folder, rules):
    """Whether a path relative to a .gitignore's folder matches one of its rules."""
    name = os.path.basename(relative)
    for pattern, anchored, folders_only in rules:
        if folders_only and not is_folder:
            continue
        if fnmatch.fnmatchcase(relative if anchored else name, pattern):
            return True
    return False


def project_files(source):
    """The files of the tree at source that git would know, relative to it."""
    found = []
    scopes = []  # (folder relative to source, its rules), outermost first

    def walk(folder):
        rules = ignore_rules(os.path.join(source, folder))
        scopes.append((folder, rules))
        with os.scandir(os.path.join(source, folder)) as entries:
            for entry in sorted(entries, key=lambda e: e.name):
                path = os.path.join(folder, entry.name) if folder else entry.name
                is_folder = entry.is_dir(follow_symlinks=False)
                if entry.name == ".git" or any(
                        ignored(os.path.relpath(path, scope or "."), is_folder, scope_rules)
                        for scope, scope_rules in scopes):
                    continue
                if is_folder:
                    walk(path)
                else:
                    found.append(path)
        scopes.pop()

    walk("")
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = os.path.abspath(sys.argv[1])
    reuse = shutil.which("reuse")
    if not reuse:
        sys.exit("reuse is not installed (scripts/deps.sh test)")
    top = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"],
                         capture_output=True, text=True) if shutil.which("git") else None
    if top and top.returncode == 0 and os.path.samefile(top.stdout.strip(), source):
        sys.exit(subprocess.run([reuse, "--root", source, "lint"]).returncode)
    with tempfile.TemporaryDirectory(prefix="drill-reuse-") as copy:
        for path in project_files(source):
            os.makedirs(os.path.join(copy, os.path.dirname(path)), exist_ok=True)
            shutil.copy2(os.path.join(source, path), os.path.join(copy, path),
                         follow_symlinks=False)
        sys.exit(subprocess.run([reuse, "--root", copy, "lint"]).returncode)


if __name__ == "__main__":
    main()
