#!/usr/bin/env bash
# Builds the Debian binary package of drill for one Debian release from its source package, in a
# clean root of that release, as Debian's build daemons do: mmdebstrap's buildd variant (the
# essential packages and build-essential) from the archive that this machine's own apt sources
# name, then the source package's Build-Depends, then dpkg-buildpackage. That release's lintian
# then reads the source and the binary package in the same root, at every level.
#
# Usage: scripts/build-deb-in.sh RELEASE DSC OUTDIR
#   RELEASE  bookworm (Debian 12) or trixie (Debian 13)
#   DSC      the source package's .dsc, with its .tar.xz beside it
#   OUTDIR   receives drill_<version>_<arch>.deb, .buildinfo and .changes, the build's log
#            (build.log), and what lintian printed about the source and the binary package
#            (lintian.txt, one line per tag; lintian.err; lintian.status, its exit status)
# Needs root, mmdebstrap and the machine's apt sources of its own release (scripts/apt-sources.py).
set -euo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: $0 RELEASE DSC OUTDIR" >&2
  exit 2
fi
release=$1
dsc=$(realpath "$2")
mkdir -p "$3"
out=$(realpath "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ $(id -u) -ne 0 ]]; then
  echo "build-deb-in.sh: the clean root is made as root" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The release's suites (with its updates and security updates) from the archives that serve the
# machine's own release.
"$here/apt-sources.py" --release "$release" >"$work/debian.sources" || {
  echo "build-deb-in.sh: this machine's apt sources name no archive of" \
       "$(. /etc/os-release && echo "$VERSION_CODENAME")" >&2
  exit 1
}

source_name=$(basename "$dsc" .dsc)
tarball=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.tar\.[a-z]*\)$/\1/p' "$dsc" | head -1)
lintian_flags="--info --display-info --pedantic --display-experimental --show-overrides --tag-display-limit 0"
# The build uses every core. SOURCE_DATE_EPOCH comes from the source's changelog (dpkg-buildpackage
# sets it), so the build is the same wherever and whenever it runs.
in_root="chroot \"\$1\" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8"
in_root+=" DEBIAN_FRONTEND=noninteractive DEB_BUILD_OPTIONS=parallel=$(nproc)"
hooks=(
  'mkdir -p "$1/build"'
  "copy-in $dsc $(dirname "$dsc")/$tarball /build"
  "$in_root apt-get -y -q build-dep /build/$source_name.dsc"
  "$in_root sh -c 'cd /build && dpkg-source -x $source_name.dsc drill && cd drill && dpkg-buildpackage -b -us -uc' >$out/build.log 2>&1 || { tail -40 $out/build.log; exit 1; }"
  "$in_root apt-get -y -q install --no-install-recommends lintian"
  "$in_root sh -c 'lintian $lintian_flags /build/$source_name.dsc /build/*.deb' >$out/lintian.txt 2>$out/lintian.err; echo \$? >$out/lintian.status"
  "$in_root sh -c 'rm -rf /build/drill'"
  'sync-out /build '"$work/packages"
)
argv=(mmdebstrap --variant=buildd --mode=root --aptopt='Acquire::Retries "3"' --skip=cleanup/tmp)
for hook in "${hooks[@]}"; do
  argv+=("--customize-hook=$hook")
done
echo "build-deb-in.sh: building $source_name for $release in a clean root" >&2
mkdir -p "$work/packages"
"${argv[@]}" "$release" /dev/null "$work/debian.sources"
cp "$work"/packages/*.deb "$work"/packages/*.buildinfo "$work"/packages/*.changes "$out"/
echo "build-deb-in.sh: $(cd "$out" && ls ./*.deb)" >&2
