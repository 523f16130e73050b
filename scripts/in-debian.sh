#!/usr/bin/env bash
# Runs a command in a minimal Debian of another release, made on this machine: the way the tests
# try the program on a Debian release that the machine itself does not run.
#
# Usage: scripts/in-debian.sh RELEASE FOLDER COMMAND...
#   RELEASE  a Debian codename that this project supports (bookworm, trixie)
#   FOLDER   where the Debian is kept (FOLDER/root); it is made once, with mmdebstrap, from the
#            archive that this machine's own apt sources name (scripts/apt-sources.py), so a
#            school's or a country's mirror serves it as it serves the machine
#   COMMAND  run as root inside, in /src: a copy of this source tree (the files git knows, as
#            they are now; everything but build/ outside a git checkout), refreshed on each run;
#            what the command builds in /src/build stays for the next run
#
# Inside, /proc, /sys, /dev and /dev/pts are the machine's own, /dev/shm and /tmp are fresh, and
# the environment is the caller's PATH-free minimum plus CI and DRILL_PACKAGE_INSTALL_TEST when
# set. Processes the command leaves running inside are stopped before the folders are unmounted.
# Needs root and mmdebstrap (scripts/deps.sh release).
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 RELEASE FOLDER COMMAND..." >&2
  exit 2
fi
release=$1
folder=$2
shift 2
if [[ $(id -u) -ne 0 ]]; then
  echo "in-debian.sh: making and entering a Debian root needs root" >&2
  exit 1
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
root=$folder/root

machine=$(. /etc/os-release && echo "$VERSION_CODENAME")

if [[ ! -x $root/usr/bin/apt-get ]]; then
  rm -rf "$root"
  mirror=$folder/debian.sources
  # The machine's suites renamed to the release's (bookworm -> trixie, bookworm-updates ->
  # trixie-updates, bookworm-security -> trixie-security), each from the archive that serves it.
  if ! "$here/apt-sources.py" --release "$release" >"$mirror"; then
    echo "in-debian.sh: this machine's apt sources name no archive of $machine to take $release from" >&2
    exit 1
  fi
  echo "in-debian.sh: making a Debian $release in $root from:" >&2
  cat "$mirror" >&2
  # mmdebstrap keeps the file as the root's own apt sources, so scripts/deps.sh inside installs
  # from the same archive.
  mmdebstrap --variant=apt --mode=root --aptopt='Acquire::Retries "3"' \
    "$release" "$root" "$mirror" >&2
fi

# The source, refreshed: git's files where this is a checkout, else all but build/ and .git.
mkdir -p "$root/src"
find "$root/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
if [[ $(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) == "$source_dir" ]]; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
     tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -C "$root/src" -xf -
else
  tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$root/src" -xf -
fi

# The certificate authorities that this machine's administrator added (a proxy that inspects
# HTTPS, say) are trusted inside too, as the machine's mirror serves it: npm fetches over HTTPS.
# Debian's ca-certificates takes them in when it is installed, and again here when they change.
local_cas=/usr/local/share/ca-certificates
cas_changed=no
if [[ -d $local_cas || -d $root$local_cas ]] && ! diff -rq "$local_cas" "$root$local_cas" >/dev/null 2>&1; then
  rm -rf "${root:?}$local_cas"
  mkdir -p "$root$local_cas"
  [[ -d $local_cas ]] && cp -a "$local_cas/." "$root$local_cas/"
  cas_changed=yes
fi

mounted=()
cleanup() {
  # Whatever the command left running inside (a server, a bus), then the mounts, innermost first.
  local pid link
  for pid in /proc/[0-9]*; do
    link=$(readlink "$pid/root" 2>/dev/null) || continue
    [[ $link == "$root" ]] && kill -KILL "${pid#/proc/}" 2>/dev/null || true
  done
  sleep 0.2
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
mount_in() {
  mkdir -p "$root$2"
  mount "${@:3}" "$1" "$root$2"
  mounted+=("$root$2")
}
# The root is a mount point of its own, kept private, so that a command inside can make mount
# namespaces of its own (unshare --mount-proc changes the propagation of /) without touching the
# machine's mounts.
mount --bind "$root" "$root"
mounted+=("$root")
mount --make-private "$root"
mount_in /proc /proc --bind
mount_in /sys /sys --bind
mount_in /dev /dev --bind
mount_in /dev/pts /dev/pts --bind
mount_in tmpfs /dev/shm -t tmpfs
mount_in tmpfs /tmp -t tmpfs
mount_in tmpfs /run -t tmpfs
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
if [[ $cas_changed == yes && -x $root/usr/sbin/update-ca-certificates ]]; then
  chroot "$root" /usr/sbin/update-ca-certificates --fresh >/dev/null
fi

env_in=(HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}"
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
[[ -n ${CI:-} ]] && env_in+=(CI="$CI")
[[ -n ${DRILL_PACKAGE_INSTALL_TEST:-} ]] && env_in+=(DRILL_PACKAGE_INSTALL_TEST="$DRILL_PACKAGE_INSTALL_TEST")
status=0
chroot "$root" /usr/bin/env -i "${env_in[@]}" sh -c 'cd /src && exec "$@"' in-debian "$@" || status=$?
exit $status
