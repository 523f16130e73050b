#!/usr/bin/env python3
"""Checks drill's Debian source package (.dsc) and binary package (.deb), as package_build.py
built them, with lintian, as a Debian packager or administrator would: lintian must print
nothing at all, at every level down to pedantic, informational and experimental tags. A tag
that has to stay gets an override in debian/ with a comment that explains it, and is listed
below with the same reason. A tag that only one Debian release's lintian prints is listed for
that release alone, without an override (the other release's lintian would call the override
unused); errors and warnings are never explained away.

Runs under the same conditions as package_build.py (root, and CI or DRILL_PACKAGE_INSTALL_TEST=1)
and skips (status 77) otherwise.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import package_build  # noqa: E402

# Tags that may stay, each with its reason, on every release. None stays today.
EXPLAINED = {}
# Tags that may stay on one Debian release (its codename), each with its reason.
EXPLAINED_ON = {
    # debian/control says Standards-Version 4.6.2, the newest that Debian 12's lintian knows:
    # with 4.7.2 it warns newer-standards-version, which no reason may excuse. Debian 13's
    # lintian knows 4.7.2 and notes the older one. What Policy 4.7 asks of a package like this one
    # holds for it: nothing installed to /bin, /lib or /sbin, no diversions or alternatives,
    # Rules-Requires-Root stated.
    "trixie": {
        "out-of-date-standards-version":
            "4.6.2 is what Debian 12's lintian knows; 4.7.2 would be a warning there",
    },
}


def release():
    """The codename of the Debian that runs here (/etc/os-release's VERSION_CODENAME)."""
    try:
        with open("/etc/os-release", encoding="utf-8") as file:
            found = re.search(r"^VERSION_CODENAME=\"?([^\"\n]*)", file.read(), re.MULTILINE)
    except OSError:
        return ""
    return found.group(1) if found else ""

TAG = re.compile(r"^([EWIPXO]): drill(?: (?:binary|source))?(?: \(\S+\))?: (\S+)(.*)$")


# lintian at every level, each tag on every line it concerns (scripts/build-deb-in.sh runs it the
# same way in a clean root of another release).
FLAGS = ["--info", "--display-info", "--pedantic", "--display-experimental", "--show-overrides",
         "--tag-display-limit", "0"]


def lintian_failures(path):
    """The lines lintian prints about path that are not explained above."""
    result = subprocess.run(["lintian", *FLAGS, path], capture_output=True, text=True)
    print(result.stdout, end="")
    return judge(result.stdout, release(), result.returncode, result.stderr)


def judge(output, codename, status=0, errors=""):
    """The lines of lintian's output (of the Debian release codename) that are not explained."""
    explained = {**EXPLAINED, **EXPLAINED_ON.get(codename, {})}
    failures = []
    for line in output.splitlines():
        found = TAG.match(line)
        if not found:
            if line.strip() and not line.startswith("N:"):
                failures.append(f"unexpected output: {line}")
            continue
        severity, tag, _ = found.groups()
        if severity in "EW" or tag not in explained:
            failures.append(line)
        else:
            print(f"explained: {tag}: {explained[tag]}")
    if status != 0 and not failures:
        failures.append(f"lintian ended with status {status}:\n{errors}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb-dir", required=True, help="where package_build.py put the packages")
    parser.add_argument("--build-kind", choices=["plain", "sanitize"], required=True)
    args = parser.parse_args()

    package_build.skip_unless_wanted(args.build_kind)
    if not shutil.which("lintian"):
        sys.exit("lintian is not installed (scripts/deps.sh test installs it)")

    built = package_build.packages(args.deb_dir)
    failures = {}
    for kind in ("dsc", "deb"):
        name = os.path.basename(built[kind])
        failures[name] = lintian_failures(built[kind])
        if not failures[name]:
            print(f"lintian has nothing to say about {name}")
    reports = [f"lintian on {name}:\n  " + "\n  ".join(lines)
               for name, lines in failures.items() if lines]
    if reports:
        sys.exit("\n".join(reports))


if __name__ == "__main__":
    main()
