#!/bin/sh
# Applies the auto-configuration that came with the installation stick to this machine.
#
# The installer copies the stick's installation_configuration folder onto the new system
# and runs this script from that copy once: it reads initial.config, picks the entry whose
# MAC address belongs to one of this machine's interfaces (else the "default" entry),
# applies host name, management address and password hashes, runs the entry's
# config_system.cfg and script, and hands the hotfixes over to the install_hotfixes hook
# in the configuration area. The per-appliance folders hold other machines' files, so
# they go once the work is done, unless initial.config asks for debug mode.
#
# Every system path and command comes from a variable, so the script can be run against
# a scratch root with the commands replaced.

set -u
umask 022

root=${BREVANE_ROOT:-/}
root=${root%/}

SOURCE_DIR=${BREVANE_SOURCE_DIR:-$(CDPATH='' cd -- "$(dirname "$0")" && pwd)}
SYS_NET=${BREVANE_SYS_NET:-$root/sys/class/net}
ETC=${BREVANE_ETC:-$root/etc}
CONFIG_AREA=${BREVANE_CONFIG_AREA:-$root/var/lib/installation_configuration}
NET_CONF_DIR=${BREVANE_NET_CONF_DIR:-$ETC/network/interfaces.d}
LOG=${BREVANE_INSTALL_LOG:-$CONFIG_AREA/install.log}
CONSOLE=${BREVANE_CONSOLE:-/dev/tty}
OS_ACCOUNTS=${BREVANE_OS_ACCOUNTS:-root admin}

HOSTNAME_CMD=${BREVANE_HOSTNAME_CMD:-hostname}
IP_CMD=${BREVANE_IP_CMD:-ip}
CHPASSWD_CMD=${BREVANE_CHPASSWD_CMD:-chpasswd}
CHAGE_CMD=${BREVANE_CHAGE_CMD:-chage}
CONFIG_SYSTEM_CMD=${BREVANE_CONFIG_SYSTEM_CMD:-config_system}

TAB=$(printf '\t')
status=0

stamp() { date '+%Y-%m-%d %H:%M:%S'; }

log() {
  printf 'install: %s\n' "$*"
  printf '%s %s\n' "$(stamp)" "$*" >>"$LOG" 2>/dev/null
}

# Records a failure; the script goes on with what does not depend on it and exits 1.
error() {
  status=1
  printf 'install: error: %s\n' "$*" >&2
  printf '%s error: %s\n' "$(stamp)" "$*" >>"$LOG" 2>/dev/null
}

lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }

# Turns initial.config into lines "index<TAB>element<TAB>text". Index 0 carries the
# document-level elements (debug_mode, hotfix), 1 and up one appliance each, in document
# order. The writer puts every element on a line of its own, start tag, text and end tag
# together, which is all this needs; form 1.0 (appliances directly under config, no type)
# reads the same way. Only the fields the writer escapes are unescaped: the others are
# written as they are, so an "&" in a hotfix name is the name's own.
parse_config() {
  awk '
    BEGIN {
      escaped["tak"] = 1; escaped["admin_name"] = 1; escaped["admin_pass"] = 1
      escaped["password"] = 1; escaped["maintenance_hash"] = 1
    }
    function unescape(s) {
      gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    function attribute(s, name,   start) {
      if (!match(s, "[ \t]" name "=\"[^\"]*\"")) return ""
      start = RSTART + length(name) + 3
      return substr(s, start, RSTART + RLENGTH - 1 - start)
    }
    {
      sub(/\r$/, "")
      line = $0
      sub(/^[ \t]+/, "", line)
      sub(/[ \t]+$/, "", line)
    }
    !inside && line ~ /^<appliance[ \t>]/ {
      inside = 1
      n++
      print n "\tmac\t" attribute(line, "mac")
      print n "\ttype\t" attribute(line, "type")
      next
    }
    inside && line == "</appliance>" { inside = 0; next }
    match(line, /^<[A-Za-z_][A-Za-z0-9_]*>/) {
      tag = substr(line, 2, RLENGTH - 2)
      close_tag = "</" tag ">"
      if (length(line) < RLENGTH + length(close_tag)) next
      if (substr(line, length(line) - length(close_tag) + 1) != close_tag) next
      value = substr(line, RLENGTH + 1, length(line) - RLENGTH - length(close_tag))
      if (inside) {
        if (tag in escaped) value = unescape(value)
        print n "\t" tag "\t" value
      } else if (tag == "hotfix" || tag == "debug_mode") {
        print "0\t" tag "\t" value
      }
    }
  ' "$1"
}

# Splits one parsed line into $field_index, $field_key and $field_value.
split_field() {
  field_index=${1%%"$TAB"*}
  field_rest=${1#*"$TAB"}
  field_key=${field_rest%%"$TAB"*}
  field_value=${field_rest#*"$TAB"}
}

# The values of one key at index 0, one per line.
document_values() {
  while IFS= read -r parsed_line; do
    split_field "$parsed_line"
    [ "$field_index" = 0 ] && [ "$field_key" = "$1" ] && printf '%s\n' "$field_value"
  done <<EOF
$parsed
EOF
  return 0
}

# Folder of an appliance: its MAC text without the colons. Anything that is not twelve
# hexadecimal digits or "default" cannot have come from the writer and is never used as
# a path.
appliance_folder() {
  folder=$(printf '%s' "$1" | tr -d ':')
  printf '%s\n' "$folder" | grep -Eq '^([0-9A-Fa-f]{12}|default)$' || return 1
  printf '%s\n' "$folder"
}

# "name mac" for every interface of the machine with a hardware address, MACs in lower
# case, in the order the kernel lists them.
collect_interfaces() {
  interfaces=""
  for address_file in "$SYS_NET"/*/address; do
    [ -f "$address_file" ] || continue
    name=${address_file%/address}
    name=${name##*/}
    IFS= read -r address <"$address_file" || [ -n "$address" ] || continue
    address=$(lower "$address")
    case $address in
      '' | 00:00:00:00:00:00) continue ;;
    esac
    interfaces="$interfaces$name $address
"
  done
}

interface_with_mac() {
  while read -r name address; do
    [ -n "$name" ] && [ "$address" = "$1" ] && { printf '%s\n' "$name"; return 0; }
  done <<EOF
$interfaces
EOF
  return 1
}

first_interface() {
  while read -r name address; do
    [ -n "$name" ] && [ "$name" != lo ] && { printf '%s\n' "$name"; return 0; }
  done <<EOF
$interfaces
EOF
  return 1
}

# Sets $chosen (appliance index) and $chosen_interface: the first entry, in document
# order, whose MAC is one of ours (compared without regard to case), else the first
# "default" entry on the first interface. Empty when neither exists.
choose_appliance() {
  chosen=""
  chosen_interface=""
  default_index=""
  while IFS= read -r parsed_line; do
    split_field "$parsed_line"
    [ "$field_key" = mac ] || continue
    if [ "$field_value" = default ]; then
      [ -n "$default_index" ] || default_index=$field_index
      continue
    fi
    [ -n "$field_value" ] || continue
    if match=$(interface_with_mac "$(lower "$field_value")"); then
      chosen=$field_index
      chosen_interface=$match
      return 0
    fi
  done <<EOF
$parsed
EOF
  if [ -n "$default_index" ]; then
    chosen=$default_index
    chosen_interface=$(first_interface) || chosen_interface=""
  fi
  return 0
}

load_appliance() {
  a_mac="" a_type="" a_tak="" a_admin_name="" a_admin_pass="" a_hostname=""
  a_ipv4="" a_subnet="" a_gateway="" a_password="" a_maintenance_hash=""
  a_change_password="" a_upload_info="" a_has_config=0 a_has_script=0
  a_has_tak=0 a_has_admin_name=0 a_has_admin_pass=0
  while IFS= read -r parsed_line; do
    split_field "$parsed_line"
    [ "$field_index" = "$1" ] || continue
    case $field_key in
      mac) a_mac=$field_value ;;
      type) a_type=$field_value ;;
      tak) a_tak=$field_value a_has_tak=1 ;;
      admin_name) a_admin_name=$field_value a_has_admin_name=1 ;;
      admin_pass) a_admin_pass=$field_value a_has_admin_pass=1 ;;
      hostname) a_hostname=$field_value ;;
      ipv4) a_ipv4=$field_value ;;
      subnet) a_subnet=$field_value ;;
      default_gw) a_gateway=$field_value ;;
      password) a_password=$field_value ;;
      maintenance_hash) a_maintenance_hash=$field_value ;;
      change_password) a_change_password=$field_value ;;
      upload_info) a_upload_info=$field_value ;;
      config) a_has_config=1 ;;
      script) a_has_script=1 ;;
    esac
  done <<EOF
$parsed
EOF
  # Form 1.0 carries no type: those entries are plain network settings.
  [ -n "$a_type" ] || a_type=manual
}

valid_ipv4() {
  printf '%s\n' "$1" | awk -F. '
    NF != 4 { exit 1 }
    { for (i = 1; i <= 4; i++) if ($i !~ /^[0-9]+$/ || length($i) > 3 || $i + 0 > 255) exit 1 }
  '
}

# Prefix length of a dotted subnet mask; fails unless the mask is a run of ones
# followed by zeros.
mask_prefix() {
  printf '%s\n' "$1" | awk -F. '
    NF != 4 { exit 1 }
    {
      bits = 0; zeros = 0
      for (i = 1; i <= 4; i++) {
        if ($i !~ /^[0-9]+$/ || length($i) > 3 || $i + 0 > 255) exit 1
        octet = $i + 0
        for (bit = 128; bit >= 1; bit = int(bit / 2)) {
          if (octet >= bit) {
            if (zeros) exit 1
            bits++; octet -= bit
          } else {
            zeros = 1
          }
        }
      }
      if (bits == 0) exit 1
      print bits
    }
  '
}

valid_hostname() {
  [ "${#1}" -le 255 ] || return 1
  case $1 in
    *..* | *.-*) return 1 ;;
  esac
  printf '%s\n' "$1" | grep -Eq '^[A-Za-z0-9_]([A-Za-z0-9_.-]*[A-Za-z0-9_])?$'
}

account_exists() {
  awk -F: -v account="$1" '$1 == account { found = 1 } END { exit !found }' "$ETC/passwd" 2>/dev/null
}

# Reads a yes/no answer from the console. Without a console to ask (an installer running
# without a terminal) the configuration is applied: the operator chose this stick.
confirm() {
  printf '%s [Y/n] ' "$1"
  answer=""
  { IFS= read -r answer <"$CONSOLE"; } 2>/dev/null || true
  printf '\n'
  case $answer in
    [Nn] | [Nn][Oo]) return 1 ;;
  esac
  return 0
}

apply_hostname() {
  if ! valid_hostname "$1"; then
    error "Not applying the host name \"$1\": it is not a valid host name."
    return
  fi
  if ! printf '%s\n' "$1" >"$ETC/hostname"; then
    error "Cannot write $ETC/hostname."
    return
  fi
  # Keep the name resolvable locally, as the distribution's own installer does.
  if [ -f "$ETC/hosts" ]; then
    if awk -v name="$1" '
         $1 == "127.0.1.1" { next }
         { print }
         END { printf "127.0.1.1\t%s\n", name }
       ' "$ETC/hosts" >"$ETC/hosts.brevane" && mv -f "$ETC/hosts.brevane" "$ETC/hosts"; then
      :
    else
      rm -f "$ETC/hosts.brevane"
      error "Cannot update $ETC/hosts."
    fi
  fi
  "$HOSTNAME_CMD" "$1" || error "Cannot set the host name to $1."
  log "Host name set to $1."
}

apply_network() {
  iface=$1
  if [ -z "$iface" ]; then
    error "No network interface to configure."
    return
  fi
  if [ -n "$a_ipv4" ]; then
    if ! valid_ipv4 "$a_ipv4"; then
      error "Not applying the address \"$a_ipv4\": it is not an IPv4 address."
      return
    fi
    if ! prefix=$(mask_prefix "$a_subnet"); then
      error "Not applying the address $a_ipv4: \"$a_subnet\" is not a subnet mask."
      return
    fi
  fi
  if [ -n "$a_gateway" ] && ! valid_ipv4 "$a_gateway"; then
    error "Not applying the gateway \"$a_gateway\": it is not an IPv4 address."
    return
  fi

  if [ -n "$a_ipv4" ]; then
    if "$IP_CMD" addr flush dev "$iface" &&
       "$IP_CMD" addr add "$a_ipv4/$prefix" dev "$iface" &&
       "$IP_CMD" link set dev "$iface" up; then
      log "Address $a_ipv4/$prefix set on $iface."
    else
      error "Cannot set the address $a_ipv4/$prefix on $iface."
    fi
    # The live setting is lost at the next boot; the interface file keeps it.
    if mkdir -p "$NET_CONF_DIR" && {
         printf 'auto %s\niface %s inet static\n\taddress %s/%s\n' \
           "$iface" "$iface" "$a_ipv4" "$prefix"
         [ -z "$a_gateway" ] || printf '\tgateway %s\n' "$a_gateway"
       } >"$NET_CONF_DIR/$iface"; then
      :
    else
      error "Cannot write $NET_CONF_DIR/$iface."
    fi
  fi
  if [ -n "$a_gateway" ]; then
    if "$IP_CMD" route replace default via "$a_gateway" dev "$iface"; then
      log "Default gateway $a_gateway via $iface."
    else
      error "Cannot set the default gateway $a_gateway."
    fi
  fi
}

apply_password() {
  # A crypt hash never holds ":" or a line break, which would break chpasswd's input.
  case $a_password in
    '$'*) ;;
    *)
      error "Not applying the OS password: the stored value is not a password hash."
      return
      ;;
  esac
  case $a_password in
    *:* | *"
"*)
      error "Not applying the OS password: the stored value is not a password hash."
      return
      ;;
  esac
  applied=""
  for account in $OS_ACCOUNTS; do
    account_exists "$account" || continue
    # chpasswd reads the hash on its input, so it never shows in the process list.
    if printf '%s:%s\n' "$account" "$a_password" | "$CHPASSWD_CMD" -e; then
      applied="$applied $account"
    else
      error "Cannot set the password of $account."
      continue
    fi
    # The default password has to be changed at the first login.
    if [ "$a_change_password" = true ]; then
      "$CHAGE_CMD" -d 0 "$account" || error "Cannot expire the password of $account."
    fi
  done
  if [ -n "$applied" ]; then
    log "OS password set for$applied."
  else
    error "None of the accounts \"$OS_ACCOUNTS\" exists; the OS password was not set."
  fi
}

# What the first-time setup needs beyond the OS settings: the deployment type and its
# credentials, readable by root alone since they are in clear text.
write_deployment() {
  if (
    umask 077
    {
      printf 'type=%s\n' "$a_type"
      [ "$a_has_tak" = 0 ] || printf 'tak=%s\n' "$a_tak"
      [ "$a_has_admin_name" = 0 ] || printf 'admin_name=%s\n' "$a_admin_name"
      [ "$a_has_admin_pass" = 0 ] || printf 'admin_pass=%s\n' "$a_admin_pass"
      [ -z "$a_upload_info" ] || printf 'upload_info=%s\n' "$a_upload_info"
    } >"$CONFIG_AREA/deployment"
    if [ -n "$a_maintenance_hash" ]; then
      printf '%s\n' "$a_maintenance_hash" >"$CONFIG_AREA/maintenance_hash"
    fi
  ); then
    :
  else
    error "Cannot write the deployment settings into $CONFIG_AREA."
  fi
}

run_config_system() {
  file=$1/config_system.cfg
  if [ ! -f "$file" ]; then
    error "The first-time configuration file $file is missing."
    return
  fi
  if "$CONFIG_SYSTEM_CMD" -f "$file" </dev/null >>"$LOG" 2>&1; then
    log "First-time configuration applied from $file."
  else
    error "The first-time configuration from $file failed (see $LOG)."
  fi
}

run_script() {
  file=$1/script
  if [ ! -f "$file" ]; then
    error "The configuration script $file is missing."
    return
  fi
  # The copy from the stick may have lost its execute bit; a script without "#!" is run
  # by the shell, as exec falls back to it.
  chmod 700 "$file" 2>/dev/null || true
  if [ -x "$file" ]; then
    (cd "$1" && "$file") </dev/null >>"$LOG" 2>&1
  else
    (cd "$1" && sh "$file") </dev/null >>"$LOG" 2>&1
  fi
  script_status=$?
  if [ "$script_status" -eq 0 ]; then
    log "Configuration script $file done."
  else
    error "The configuration script $file failed with status $script_status (see $LOG)."
  fi
}

# Copies a file or folder into the configuration area and removes the source. A source
# that cannot be removed (read-only media) only costs a warning: the copy is what counts.
move_into_area() {
  rm -rf "$2"
  if ! cp -R "$1" "$2"; then
    rm -rf "$2"
    return 1
  fi
  rm -rf "$1" 2>/dev/null || log "Warning: could not remove $1."
  return 0
}

record_hotfixes() {
  list=$CONFIG_AREA/hotfixes.list
  names=$(document_values hotfix)
  : >"$list.new" || { error "Cannot write $list."; return; }
  count=0
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    # The names are plain file names in the hotfixes folder; anything that reaches out
    # of it is refused.
    case $name in
      */* | . | ..)
        error "Ignoring the hotfix \"$name\": not a file name."
        continue
        ;;
    esac
    [ -f "$SOURCE_DIR/hotfixes/$name" ] || error "The hotfix package $name is missing from $SOURCE_DIR/hotfixes."
    printf '%s\n' "$name" >>"$list.new"
    count=$((count + 1))
  done <<EOF
$names
EOF
  mv -f "$list.new" "$list" || error "Cannot write $list."

  if [ -d "$SOURCE_DIR/hotfixes" ]; then
    move_into_area "$SOURCE_DIR/hotfixes" "$CONFIG_AREA/hotfixes" ||
      error "Cannot move the hotfixes into $CONFIG_AREA."
  fi
  if [ -f "$SOURCE_DIR/install_hotfixes" ]; then
    if move_into_area "$SOURCE_DIR/install_hotfixes" "$CONFIG_AREA/install_hotfixes"; then
      chmod 755 "$CONFIG_AREA/install_hotfixes" || error "Cannot make $CONFIG_AREA/install_hotfixes executable."
    else
      error "Cannot move install_hotfixes into $CONFIG_AREA."
    fi
  elif [ "$count" -gt 0 ]; then
    error "install_hotfixes is missing; the hotfixes will not be installed."
  fi
  [ "$count" -eq 0 ] || log "$count hotfix(es) recorded for installation."
}

configure_appliance() {
  load_appliance "$chosen"
  if [ "$a_mac" = default ]; then
    what="the default configuration"
  else
    what="the configuration of $a_mac"
  fi
  case $a_type in
    single_gw | cluster_gw | primary_mgmt | secondary_mgmt | standalone | custom_ftw | manual) ;;
    *)
      error "Not applying $what: unknown deployment type \"$a_type\"."
      return
      ;;
  esac

  if [ "$unattended" = 0 ] && ! confirm "Apply $what ($a_type) to this machine?"; then
    log "The operator declined $what; nothing applied."
    return
  fi
  log "Applying $what ($a_type) on interface ${chosen_interface:-none}."

  [ -z "$a_hostname" ] || apply_hostname "$a_hostname"
  if [ -n "$a_ipv4" ] || [ -n "$a_gateway" ]; then
    apply_network "$chosen_interface"
  fi
  [ -z "$a_password" ] || apply_password
  write_deployment

  folder=""
  if [ "$a_type" = custom_ftw ] || [ "$a_has_config" = 1 ] || [ "$a_has_script" = 1 ]; then
    if ! folder=$(appliance_folder "$a_mac"); then
      error "Not running the files of $a_mac: not a MAC address."
      return
    fi
  fi
  if [ "$a_type" = custom_ftw ] || [ "$a_has_config" = 1 ]; then
    run_config_system "$SOURCE_DIR/$folder"
  fi
  # Last, so that the script sees (and may adjust) everything applied above.
  [ "$a_has_script" = 0 ] || run_script "$SOURCE_DIR/$folder"
}

remove_appliance_folders() {
  while IFS= read -r parsed_line; do
    split_field "$parsed_line"
    [ "$field_key" = mac ] || continue
    folder=$(appliance_folder "$field_value") || continue
    [ -d "$SOURCE_DIR/$folder" ] || continue
    rm -rf "${SOURCE_DIR:?}/$folder" || error "Cannot remove $SOURCE_DIR/$folder."
  done <<EOF
$parsed
EOF
}

main() {
  if ! mkdir -p "$CONFIG_AREA" || ! chmod 700 "$CONFIG_AREA"; then
    printf 'install: error: cannot create %s\n' "$CONFIG_AREA" >&2
    exit 1
  fi
  if [ -e "$CONFIG_AREA/install.done" ]; then
    log "The auto-configuration was applied before; nothing to do."
    exit 0
  fi
  config=$SOURCE_DIR/initial.config
  if [ ! -f "$config" ]; then
    error "$config is missing; nothing applied."
    exit 1
  fi
  if ! parsed=$(parse_config "$config"); then
    error "Cannot read $config; nothing applied."
    exit 1
  fi
  log "Auto-configuration from $SOURCE_DIR."

  debug=0
  [ "$(document_values debug_mode | head -n 1)" != 1 ] || debug=1
  unattended=0
  if [ -e "$SOURCE_DIR/unattended" ]; then
    unattended=1
    # Later steps (the hotfix hook, the first-time setup) run without asking too.
    : >"$CONFIG_AREA/unattended" || error "Cannot write $CONFIG_AREA/unattended."
  fi

  record_hotfixes

  collect_interfaces
  choose_appliance
  if [ -n "$chosen" ]; then
    configure_appliance
  else
    log "No entry matches this machine and there is no default entry; nothing applied."
  fi

  if [ "$debug" = 1 ]; then
    log "Debug mode: the appliance folders stay in $SOURCE_DIR."
  else
    remove_appliance_folders
  fi

  : >"$CONFIG_AREA/install.done" || error "Cannot write $CONFIG_AREA/install.done."
  if [ "$status" -eq 0 ]; then
    log "Done."
  else
    log "Done with errors (see $LOG)."
  fi
  exit "$status"
}

main "$@"
