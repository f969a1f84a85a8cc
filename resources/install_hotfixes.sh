#!/bin/sh
# Installs the hotfixes recorded by the install script, with the hotfix tool.
#
# The install script leaves the packages in the configuration area's hotfixes folder and
# their names, in the operator's order, in hotfixes.list. The deployment agent goes first
# whatever its place in the list, because the other packages are installed through it.
# Installed names are remembered, so a run after a failure (or a second run of the hook)
# picks up where the last one stopped. The first failure stops the run: later hotfixes
# may build on the one that failed. It is logged and announced in the message of the
# day, so the administrator sees it at the next login.
#
# Every system path and command comes from a variable, so the script can be run against
# a scratch root with the commands replaced.

set -u
umask 022

root=${BREVANE_ROOT:-/}
root=${root%/}

CONFIG_AREA=${BREVANE_CONFIG_AREA:-$root/var/lib/installation_configuration}
HOTFIX_DIR=${BREVANE_HOTFIX_DIR:-$CONFIG_AREA/hotfixes}
HOTFIX_LIST=${BREVANE_HOTFIX_LIST:-$CONFIG_AREA/hotfixes.list}
INSTALLED_LIST=${BREVANE_INSTALLED_LIST:-$CONFIG_AREA/hotfixes.installed}
LOG=${BREVANE_HOTFIX_LOG:-$root/var/log/install_hotfixes.log}
MOTD=${BREVANE_MOTD:-$root/etc/motd}
UPDOCK=${BREVANE_UPDOCK:-updock}

# The deployment agent's own package member; a package holding it is the agent even when
# its file name does not say so (only its directory did when it was chosen).
AGENT_MEMBER=HVda-00-00.i386.rpm
MOTD_PREFIX="Hotfix installation failed"

stamp() { date '+%Y-%m-%d %H:%M:%S'; }

log() {
  printf 'install_hotfixes: %s\n' "$*"
  printf '%s %s\n' "$(stamp)" "$*" >>"$LOG" 2>/dev/null
}

# Our line in the message of the day, replaced on each failure and removed once every
# hotfix is in; the rest of the file is left as it is.
clear_motd() {
  [ -f "$MOTD" ] || return 0
  grep -q "^$MOTD_PREFIX" "$MOTD" || return 0
  grep -v "^$MOTD_PREFIX" "$MOTD" >"$MOTD.brevane"
  mv -f "$MOTD.brevane" "$MOTD"
}

set_motd() {
  {
    [ ! -f "$MOTD" ] || grep -v "^$MOTD_PREFIX" "$MOTD"
    printf '%s: %s. See %s for details.\n' "$MOTD_PREFIX" "$1" "$LOG"
  } >"$MOTD.brevane" && mv -f "$MOTD.brevane" "$MOTD"
}

fail() {
  printf 'install_hotfixes: error: %s\n' "$1" >&2
  printf '%s error: %s\n' "$(stamp)" "$1" >>"$LOG" 2>/dev/null
  set_motd "$1" || printf 'install_hotfixes: error: cannot write %s\n' "$MOTD" >&2
  exit 1
}

is_gzip() {
  [ "$(dd if="$1" bs=2 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 1f8b ]
}

package_members() {
  if is_gzip "$1"; then
    gzip -dc <"$1" 2>/dev/null | tar -tf - 2>/dev/null
  else
    tar -tf "$1" 2>/dev/null
  fi
}

is_deployment_agent() {
  case ${1##*/} in
    *DeploymentAgent*) return 0 ;;
  esac
  [ -f "$1" ] && package_members "$1" | grep -qxF "$AGENT_MEMBER"
}

already_installed() {
  [ -f "$INSTALLED_LIST" ] && grep -qxF -- "$1" "$INSTALLED_LIST"
}

install_one() {
  name=$1
  package=$HOTFIX_DIR/$name
  if already_installed "$name"; then
    log "$name was installed before."
    return
  fi
  [ -f "$package" ] || fail "$name (the package is missing from $HOTFIX_DIR)"
  log "Installing $name."
  # No input: a question from the tool must not hold the boot up.
  "$UPDOCK" install "$package" </dev/null >>"$LOG" 2>&1
  result=$?
  [ "$result" -eq 0 ] || fail "$name (the hotfix tool ended with status $result)"
  printf '%s\n' "$name" >>"$INSTALLED_LIST" || fail "$name (cannot record it in $INSTALLED_LIST)"
  log "$name installed."
}

main() {
  mkdir -p "$(dirname "$LOG")" 2>/dev/null
  if [ ! -f "$HOTFIX_LIST" ]; then
    log "No hotfixes recorded; nothing to install."
    exit 0
  fi

  agents=""
  others=""
  while IFS= read -r name || [ -n "$name" ]; do
    [ -n "$name" ] || continue
    # Names are plain file names in the hotfixes folder; anything else is refused.
    case $name in
      */* | . | ..) fail "$name (not a file name)" ;;
    esac
    if is_deployment_agent "$HOTFIX_DIR/$name"; then
      agents="$agents$name
"
    else
      others="$others$name
"
    fi
  done <"$HOTFIX_LIST"

  while IFS= read -r name; do
    [ -z "$name" ] || install_one "$name"
  done <<EOF
$agents$others
EOF

  clear_motd || log "Cannot update $MOTD."
  log "All hotfixes are installed."
  exit 0
}

main "$@"
