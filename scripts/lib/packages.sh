# Debian packages, and who runs what. Needs scripts/lib/common.sh.

# What the check of the deliverables needs: pefile reads the files, llvm-objdump
# (llvm) disassembles their vtable calls.
KELPORA_CHECK_PACKAGES="python3 python3-pefile llvm"

# need_packages PKG...: installs with apt-get whichever of the Debian packages is
# missing, quietly unless it fails; as root, or through sudo.
need_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
      die "needs the Debian packages ${missing[*]}; install them as root (apt-get install ${missing[*]}), or run this script as root."
    sudo=(sudo)
  fi
  echo "        installing ${missing[*]}"
  # Held in memory, not in a file: as root in someone else's clone, nothing may be written there.
  local out
  if ! out=$("${sudo[@]}" apt-get update -qq 2>&1 &&
             DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" 2>&1); then
    echo "$out" >&2
    die "apt-get could not install ${missing[*]}"
  fi
}

# as_owner ARG...: run as root (sudo) in a clone that someone else owns, runs the
# script again as the owner, once the packages are in, so that no file in the
# clone ends up belonging to root.
as_owner() {
  [ "$(id -u)" -eq 0 ] || return 0
  local uid gid name
  uid=$(stat -c %u .)
  [ "$uid" -ne 0 ] || return 0
  gid=$(stat -c %g .)
  name=$(getent passwd "$uid" | cut -d: -f1 || true)
  if [ -n "$name" ]; then
    echo "        the rest as $name, who owns this clone"
    exec setpriv --reuid="$uid" --regid="$gid" --init-groups \
      env HOME="$(getent passwd "$uid" | cut -d: -f6)" USER="$name" LOGNAME="$name" "$KELPORA_SELF" "$@"
  fi
  # An owner without an account (a clone from another machine): no home of its own.
  echo "        the rest as user $uid, who owns this clone"
  exec setpriv --reuid="$uid" --regid="$gid" --clear-groups env HOME="$KELPORA_ROOT/build/home" "$KELPORA_SELF" "$@"
}
