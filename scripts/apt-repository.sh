#!/usr/bin/env bash
# Makes the apt repository of drill's Debian packages: the folder that a school serves from any web
# server or shared folder. It serves each Debian release the package made for it, as a suite named
# after the release, and the school's PCs name their release's suite in one line of their apt
# sources:
#   deb [signed-by=/etc/apt/keyrings/drill.gpg] <address of the folder>/ bookworm main   (Debian 12)
#   deb [signed-by=/etc/apt/keyrings/drill.gpg] <address of the folder>/ trixie main     (Debian 13)
# The folder is also a flat repository of the first suite's packages, for the line that earlier
# releases told schools to add (<address of the folder>/ ./), which keeps working: those packages
# install on every release this project supports.
#
# Usage: scripts/apt-repository.sh OUTDIR SUITE=PACKAGE.deb...
#   for example  scripts/apt-repository.sh apt bookworm=bookworm/drill_1.1.0_amd64.deb \
#                                              trixie=trixie/drill_1.1.0_amd64.deb
# With DRILL_APT_KEY (a key in gpg's keyring; GNUPGHOME is honoured) every Release file is signed
# (InRelease and Release.gpg) and the public key is exported as drill.gpg (for /etc/apt/keyrings)
# and drill.asc. Without it the repository is unsigned and apt takes it only with [trusted=yes].
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 OUTDIR SUITE=PACKAGE.deb..." >&2
  exit 2
fi
out=$1
shift
mkdir -p "$out"
suites=()
for given in "$@"; do
  suite=${given%%=*}
  deb=${given#*=}
  if [[ $suite == "$given" || -z $suite || ! -f $deb ]]; then
    echo "apt-repository.sh: expected SUITE=PACKAGE.deb, got '$given'" >&2
    exit 2
  fi
  mkdir -p "$out/pool/$suite"
  cp -p "$deb" "$out/pool/$suite/"
  [[ " ${suites[*]} " == *" $suite "* ]] || suites+=("$suite")
done
cd "$out"

# The dates in the Release files are the newest package's build date, so that the same packages
# give the same repository.
epoch=${SOURCE_DATE_EPOCH:-$(for deb in pool/*/*.deb; do stat -c %Y "$deb"; done | sort -n | tail -1)}
date_line="Date: $(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')"

# Release (signed) for the index files below folder, with the given fields.
release() {
  local folder=$1
  shift
  apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=drill \
    -o APT::FTPArchive::Release::Label=drill \
    -o APT::FTPArchive::Release::Description="drill, an addition drill for second-year pupils" \
    "$@" release "$folder" > "$folder/Release.new"
  # apt-ftparchive writes the current time; the repository's own date is the packages'.
  sed -i "s/^Date: .*/$date_line/" "$folder/Release.new"
  mv "$folder/Release.new" "$folder/Release"
  if [[ -n ${DRILL_APT_KEY:-} ]]; then
    gpg --batch --yes --local-user "$DRILL_APT_KEY" --clearsign -o "$folder/InRelease" \
      "$folder/Release"
    gpg --batch --yes --local-user "$DRILL_APT_KEY" --armor --detach-sign \
      -o "$folder/Release.gpg" "$folder/Release"
  fi
}

# The flat repository of the first suite's packages.
apt-ftparchive packages "pool/${suites[0]}" > Packages
gzip -9n < Packages > Packages.gz
release .  # before the suites' folders, whose indexes it would list too

for suite in "${suites[@]}"; do
  arches=$(for deb in "pool/$suite"/*.deb; do dpkg-deb -f "$deb" Architecture; done | sort -u)
  for arch in $arches; do
    index=dists/$suite/main/binary-$arch
    mkdir -p "$index"
    apt-ftparchive --arch "$arch" packages "pool/$suite" > "$index/Packages"
    gzip -9n < "$index/Packages" > "$index/Packages.gz"
  done
  release "dists/$suite" -o APT::FTPArchive::Release::Suite="$suite" \
    -o APT::FTPArchive::Release::Codename="$suite" \
    -o APT::FTPArchive::Release::Components=main \
    -o APT::FTPArchive::Release::Architectures="$(echo $arches)"
done

if [[ -n ${DRILL_APT_KEY:-} ]]; then
  gpg --batch --yes --export "$DRILL_APT_KEY" > drill.gpg
  gpg --batch --yes --armor --export "$DRILL_APT_KEY" > drill.asc
fi
