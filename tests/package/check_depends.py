#!/usr/bin/env python3
"""Checks that the Debian package depends on everything the program needs at run time.

Always: debian/control's Depends for drill holds ${shlibs:Depends} (the libraries the executable
links, which dh_shlibdeps fills in), ${misc:Depends}, and every package of the run list in
scripts/deps.sh (Qt's platform plugins, Qt's Russian texts and the font packages whose faces the
windows use). A font missing there leaves a school computer with a stand-in face the windows were
not laid out for.

With --deb-dir: the built .deb's own Depends field (dpkg-deb) names the C and C++ runtime
libraries and the Qt libraries the program links, besides the run list, so that a package
without its library dependencies is caught in the package itself. That part runs under the same
conditions as package_build.py and skips (status 77) otherwise.

Usage: check_depends.py --control debian/control --deps-script scripts/deps.sh
           [--deb-dir DIR --build-kind plain|sanitize]
"""

import argparse
import os
import re
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import package_build  # noqa: E402

# The libraries the executable links, by their sonames. The Debian packages that hold them are
# named differently from release to release (Debian 13's Qt packages are libqt6core6t64 and so
# on, after the 64-bit time_t transition), so each is asked of dpkg on the machine that built
# the package.
LINKED = ["libc.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libQt6Core.so.6", "libQt6Gui.so.6",
          "libQt6Widgets.so.6"]

options = None


def run_list(deps_script):
    """The script's run=(...) list, with the lists it names ("${fonts[@]}") written out."""
    with open(deps_script, encoding="utf-8") as file:
        text = file.read()
    lists = {name: words.split()
             for name, words in re.findall(r"^(\w+)=\(([^)]*)\)", text, re.MULTILINE)}
    if "run" not in lists:
        raise ValueError(f"{deps_script} has no run=(...) list")

    def expand(word):
        named = re.fullmatch(r'"?\$\{(\w+)\[@\]\}"?', word)
        if not named:
            return [word]
        if named.group(1) not in lists:
            raise ValueError(f"{deps_script}: the run list names {word}, which it does not define")
        return [package for inner in lists[named.group(1)] for package in expand(inner)]

    return [package for word in lists["run"] for package in expand(word)]


def package_of(soname):
    """The installed package that holds the library soname in the machine's own library folder
    (dpkg -S; /lib and /usr/lib alike)."""
    multiarch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                               text=True, check=True).stdout.strip()
    result = subprocess.run(["dpkg", "-S", f"*/{multiarch}/{soname}"], capture_output=True,
                            text=True)
    packages = {line.split(":")[0] for line in result.stdout.splitlines()
                if line.rstrip().endswith(f"/{multiarch}/{soname}") and
                not line.startswith("diversion by ")}
    if result.returncode != 0 or len(packages) != 1:
        raise AssertionError(f"no one package holds {soname} here: {result.stdout}{result.stderr}")
    return packages.pop()


def relation_names(field):
    """"name (>= version) | other, ..." to {name, other, ...}"""
    return {alternative.split("(")[0].strip()
            for relation in field.split(",")
            for alternative in relation.split("|")
            if alternative.strip()}


def control_depends(control, package="drill"):
    """The Depends field of the binary package's stanza in debian/control, with its lines
    joined."""
    with open(control, encoding="utf-8") as file:
        stanzas = re.split(r"\n\s*\n", file.read())
    for stanza in stanzas:
        if re.search(rf"^Package: *{re.escape(package)} *$", stanza, re.MULTILINE):
            found = re.search(r"^Depends:(.*(?:\n[ \t].*)*)", stanza, re.MULTILINE)
            if not found:
                raise ValueError(f"{control}: {package} has no Depends")
            return " ".join(found.group(1).split())
    raise ValueError(f"{control} has no Package: {package}")


class ControlDepends(unittest.TestCase):
    def test_substitutions_and_run_list(self):
        depends = relation_names(control_depends(options.control))
        self.assertIn("${shlibs:Depends}", depends)
        self.assertIn("${misc:Depends}", depends)
        missing = [name for name in run_list(options.deps_script) if name not in depends]
        self.assertEqual(missing, [], f"Depends is {sorted(depends)}")


class BuiltPackageDepends(unittest.TestCase):
    def test_libraries_and_run_list(self):
        deb = package_build.packages(options.deb_dir)["deb"]
        field = subprocess.run(["dpkg-deb", "--field", deb, "Depends"], capture_output=True,
                               text=True, check=True).stdout.strip()
        print(f"\nDepends: {field}")
        depends = relation_names(field)
        self.assertFalse([name for name in depends if "$" in name],
                         f"a substitution was left unfilled: {field}")
        linked = [package_of(soname) for soname in LINKED]
        print(f"the linked libraries' packages here: {', '.join(linked)}")
        missing = [name for name in linked + run_list(options.deps_script)
                   if name not in depends]
        self.assertEqual(missing, [], f"Depends is {field}")
        # Each library with the least version the executable needs, as dpkg-shlibdeps gives it.
        for name in linked:
            with self.subTest(library=name):
                self.assertRegex(field, rf"(^|, ){re.escape(name)} \(>= [^)]+\)")


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--control", required=True)
    parser.add_argument("--deps-script", required=True)
    parser.add_argument("--deb-dir", help="where package_build.py put the packages")
    parser.add_argument("--build-kind", choices=["plain", "sanitize"], default="plain")
    options, rest = parser.parse_known_args()
    if options.deb_dir:
        package_build.skip_unless_wanted(options.build_kind)
        tests = "BuiltPackageDepends"
    else:
        tests = "ControlDepends"
    unittest.main(argv=[sys.argv[0], "-v", *rest, tests])


if __name__ == "__main__":
    main()
