# Debian packages, and who runs what. Needs scripts/lib/common.sh.
declare -F die >/dev/null || { echo "scripts/lib/packages.sh needs scripts/lib/common.sh first" >&2; exit 1; }

# What the check of the deliverables needs: pefile reads the files, llvm-objdump
# (llvm) disassembles their vtable calls.
KELPORA_CHECK_PACKAGES="python3 python3-pefile llvm"
# What scripts/build needs (osslsigncode when it is to sign), and the simulated
# Windows hosts (MinGW; lld-link and llvm-dlltool for the host DLLs). A script
# asks for all that it and what it starts will need, once, before its first
# step: a script that runs as its caller after installing (as_owner) has no way
# to install later.
KELPORA_BUILD_PACKAGES="cmake make clang lld llvm python3 wixl msitools${KELPORA_SIGN_PKCS12:+ osslsigncode}"
KELPORA_HOSTS_PACKAGES="cmake make python3 lld llvm g++-mingw-w64-x86-64-win32"

# missing_packages PKG...: those of the Debian packages that are not installed,
# each once; one dpkg-query for all, as a warm demo asks on every start.
missing_packages() {
  local -A seen=() installed=()
  local pkg status
  while read -r pkg status; do
    [ "$status" = "installed" ] && installed[$pkg]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null)
  for pkg in "$@"; do
    [ -n "${seen[$pkg]:-}" ] && continue
    seen[$pkg]=1
    [ -n "${installed[$pkg]:-}" ] || echo "$pkg"
  done
}

# need_packages PKG...: installs with apt-get whichever of the Debian packages is
# missing, quietly unless it fails; as root, or through sudo when it needs no
# password (a script must not stop at a prompt it did not announce).
need_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$EUID" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      die "needs the Debian packages ${missing[*]}; install them as root, then run ${KELPORA_TYPED:-it} again:"$'\n'"  su -c 'apt-get update && apt-get install -y ${missing[*]}'"
    fi
    if ! sudo -n true 2>/dev/null; then
      die "needs the Debian packages ${missing[*]}, and sudo asks for a password; install them, then run ${KELPORA_TYPED:-it} again:"$'\n'"  sudo apt-get update && sudo apt-get install -y ${missing[*]}"
    fi
    sudo=(sudo -n)
  fi
  echo "        installing ${missing[*]}"
  install_them() {
    "${sudo[@]}" apt-get update -qq 2>&1 &&
      # An install that an earlier Ctrl+C cut short is finished first.
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive dpkg --configure -a 2>&1 &&
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" 2>&1
  }
  # Its words held in memory, not in a file: as root in someone else's clone,
  # nothing may be written there; shown when it fails. Held inside the job
  # that ticking waits for: a TERM of the script is acted on at once.
  quiet_install() {
    local out
    out=$(install_them) && return 0
    echo "$out" >&2
    return 1
  }
  ticking "installing ${#missing[@]} packages" quiet_install || die "apt-get could not install ${missing[*]}"
}

# as_owner ARG...: run as root (sudo) in a clone that someone else owns, runs the
# script again as the owner, once the packages are in, so that no file in the
# clone ends up belonging to root. The second run keeps the first one's clock
# (KELPORA_T0) and does not announce the stage it is in again.
as_owner() {
  [ "$EUID" -eq 0 ] || return 0
  [ -O . ] && return 0  # root's own clone
  local uid gid name
  uid=$(stat -c %u .)
  [ "$uid" -ne 0 ] || return 0
  gid=$(stat -c %g .)
  name=$(getent passwd "$uid" | cut -d: -f1 || true)
  local carry=(KELPORA_T0="$KELPORA_T0" KELPORA_ANNOUNCED="${KELPORA_STAGE:-}")
  if [ -n "$name" ]; then
    echo "        the rest as $name, who owns this clone"
    exec setpriv --reuid="$uid" --regid="$gid" --init-groups \
      env HOME="$(getent passwd "$uid" | cut -d: -f6)" USER="$name" LOGNAME="$name" "${carry[@]}" "$KELPORA_SELF" "$@"
  fi
  # An owner without an account (a clone from another machine): no home of its own.
  echo "        the rest as user $uid, who owns this clone"
  exec setpriv --reuid="$uid" --regid="$gid" --clear-groups env HOME="$KELPORA_ROOT/build/home" "${carry[@]}" \
    "$KELPORA_SELF" "$@"
}
