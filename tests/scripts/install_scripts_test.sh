#!/usr/bin/env bash
# Runs the two installation scripts against a scratch root: fake interfaces under
# sys/class/net, a fake etc and configuration area, and the copy of the stick's folder
# the installer leaves on the target. The commands that change the system (hostname, ip,
# chpasswd, chage, config_system, updock) are stubs that record their calls.
#
#   install_scripts_test.sh --list
#   install_scripts_test.sh CASE INSTALL INSTALL_HOTFIXES SHELL [SHELL ARGS...]
set -u

cases=(mac_match default_entry no_entry custom_ftw_and_script failing_script debug_mode
  unattended form_1_0 hostile_input hotfixes hotfix_failure)

if [ "${1:-}" = --list ]; then
  printf '%s;' "${cases[@]}"
  exit 0
fi
if [ $# -lt 4 ]; then
  echo "usage: $0 --list | CASE INSTALL INSTALL_HOTFIXES SHELL [ARGS...]" >&2
  exit 2
fi
case_name=$1
install_src=$2
hotfixes_src=$3
shift 3
shell_under_test=("$@")

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
ROOT=$T/root
FOLDER=$T/folder # the installer's copy of installation_configuration
AREA=$ROOT/var/lib/installation_configuration
failed=0

# ---------------------------------------------------------------------------- fixture

STUB='#!/bin/sh
name=${0##*/}
line=$name
for arg in "$@"; do line="$line $arg"; done
printf "%s\n" "$line" >>"$CALLS"
if [ "$name" = chpasswd ]; then
  while IFS= read -r input; do printf "  < %s\n" "$input" >>"$CALLS"; done
fi
eval "fail=\${STUB_FAIL_$name:-}"
case $line in
  *"$fail"*) if [ -n "$fail" ]; then echo "$name: simulated failure" >&2; exit 3; fi ;;
esac
exit 0
'

mkdir -p "$T/bin" "$ROOT/etc" "$ROOT/sys/class/net" "$FOLDER"
# Stubs for every command the scripts may call to change the system, and for a few they
# must never call; all of them go through absolute paths as well, because busybox's
# shell prefers its own applets to anything on PATH.
for command in hostname ip chpasswd chage config_system updock usermod passwd reboot; do
  printf '%s' "$STUB" >"$T/bin/$command"
  chmod 755 "$T/bin/$command"
done
: >"$T/calls"
printf 'root:x:0:0:root:/root:/bin/sh\nadmin:x:1000:1000::/home/admin:/bin/sh\n' >"$ROOT/etc/passwd"
printf '127.0.0.1\tlocalhost\n127.0.1.1\tinstaller\n' >"$ROOT/etc/hosts"
: >"$T/console"
cp "$install_src" "$FOLDER/install"
cp "$hotfixes_src" "$FOLDER/install_hotfixes"
# NTFS does not keep the execute bit: the installer runs the copies through the shell.
chmod 644 "$FOLDER/install" "$FOLDER/install_hotfixes"

export CALLS=$T/calls
export PATH="$T/bin:$PATH"
export BREVANE_ROOT=$ROOT
export BREVANE_CONSOLE=$T/console
export BREVANE_HOSTNAME_CMD=$T/bin/hostname BREVANE_IP_CMD=$T/bin/ip
export BREVANE_CHPASSWD_CMD=$T/bin/chpasswd BREVANE_CHAGE_CMD=$T/bin/chage
export BREVANE_CONFIG_SYSTEM_CMD=$T/bin/config_system BREVANE_UPDOCK=$T/bin/updock

interface() { # name mac
  mkdir -p "$ROOT/sys/class/net/$1"
  printf '%s\n' "$2" >"$ROOT/sys/class/net/$1/address"
}

# initial.config as the writer lays it out: "\t" in the text stands for a tab.
write_config() { sed 's/\\t/\t/g' >"$FOLDER/initial.config"; }

hotfix_package() { # file member
  mkdir -p "$T/pkg" "$FOLDER/hotfixes"
  rm -rf "${T:?}/pkg/"*
  printf 'content\n' >"$T/pkg/$2"
  tar -czf "$FOLDER/hotfixes/$1" -C "$T/pkg" "$2"
}

run_install() {
  "${shell_under_test[@]}" "$FOLDER/install" >"$T/out" 2>&1
  install_status=$?
}

run_hotfixes() {
  "${shell_under_test[@]}" "$AREA/install_hotfixes" >"$T/out" 2>&1
  hotfix_status=$?
}

# ------------------------------------------------------------------------- assertions

fail() {
  failed=1
  printf 'FAILED: %s\n' "$1"
}

check() { # what expected actual
  if [ "$2" != "$3" ]; then
    fail "$1"
    diff -u <(printf '%s\n' "$2") <(printf '%s\n' "$3") | tail -n +3
    printf -- '--- script output:\n%s\n' "$(cat "$T/out" 2>/dev/null)"
  fi
}

calls() { sed "s|$T|T|g" "$T/calls"; }
clear_calls() { : >"$T/calls"; }
file_text() { if [ -f "$1" ]; then sed "s|$T|T|g" "$1"; else echo "<missing $1>"; fi; }
expect_present() { [ -e "$1" ] || fail "$1 should exist"; }
expect_absent() { [ ! -e "$1" ] || fail "${1/#$T/T} should not exist"; }
expect_output() { grep -qF -- "$1" "$T/out" || fail "output lacks \"$1\": $(cat "$T/out")"; }

HASH='$1$a`[Z]^_b$0123456789abcdefghijkl'

# ------------------------------------------------------------------------------ cases

# The entry of our MAC (written in upper case, matched to the lower-case sysfs address)
# is applied on its interface; other entries are not, and every appliance folder goes.
case_mac_match() {
  interface lo 00:00:00:00:00:00
  interface eth0 52:54:00:aa:00:01
  interface eth1 52:54:00:bb:00:02
  write_config <<EOF
<config ver="2.0">
\t<appliances>
\t\t<appliance mac="0a:1b:2c:3d:4e:5f" type="single_gw">
\t\t\t<tak>other</tak>
\t\t\t<hostname>not-us</hostname>
\t\t\t<ipv4>10.9.9.9</ipv4>
\t\t\t<subnet>255.255.255.0</subnet>
\t\t\t<script>other.sh</script>
\t\t</appliance>
\t\t<appliance mac="52:54:00:BB:00:02" type="standalone">
\t\t\t<admin_name>ad&amp;min</admin_name>
\t\t\t<admin_pass>p&lt;ss&apos;&quot;&gt;</admin_pass>
\t\t\t<hostname>fw-01</hostname>
\t\t\t<ipv4>10.1.2.3</ipv4>
\t\t\t<subnet>255.255.254.0</subnet>
\t\t\t<default_gw>10.1.2.1</default_gw>
\t\t\t<password>$HASH</password>
\t\t\t<maintenance_hash>grub.pbkdf2.sha512.10000.AB12.CD34</maintenance_hash>
\t\t\t<change_password>true</change_password>
\t\t\t<upload_info>false</upload_info>
\t\t</appliance>
\t\t<appliance mac="default" type="manual">
\t\t\t<ipv4>192.168.1.1</ipv4>
\t\t\t<subnet>255.255.255.0</subnet>
\t\t\t<default_gw>192.168.1.254</default_gw>
\t\t</appliance>
\t</appliances>
</config>
EOF
  mkdir -p "$FOLDER/0a1b2c3d4e5f" "$FOLDER/525400BB0002" "$FOLDER/default"
  printf 'touch "%s/other-ran"\n' "$T" >"$FOLDER/0a1b2c3d4e5f/script"
  : >"$FOLDER/unattended"
  run_install

  check "exit status" 0 "$install_status"
  check "calls" "hostname fw-01
ip addr flush dev eth1
ip addr add 10.1.2.3/23 dev eth1
ip link set dev eth1 up
ip route replace default via 10.1.2.1 dev eth1
chpasswd -e
  < root:$HASH
chage -d 0 root
chpasswd -e
  < admin:$HASH
chage -d 0 admin" "$(calls)"
  check "etc/hostname" fw-01 "$(file_text "$ROOT/etc/hostname")"
  check "etc/hosts" "$(printf '127.0.0.1\tlocalhost\n127.0.1.1\tfw-01')" "$(file_text "$ROOT/etc/hosts")"
  check "interface file" "$(printf 'auto eth1\niface eth1 inet static\n\taddress 10.1.2.3/23\n\tgateway 10.1.2.1')" \
    "$(file_text "$ROOT/etc/network/interfaces.d/eth1")"
  check "deployment settings" "type=standalone
admin_name=ad&min
admin_pass=p<ss'\">
upload_info=false" "$(file_text "$AREA/deployment")"
  check "deployment settings mode" 600 "$(stat -c %a "$AREA/deployment")"
  check "maintenance hash" grub.pbkdf2.sha512.10000.AB12.CD34 "$(file_text "$AREA/maintenance_hash")"
  expect_absent "$T/other-ran"
  expect_absent "$FOLDER/0a1b2c3d4e5f"
  expect_absent "$FOLDER/525400BB0002"
  expect_absent "$FOLDER/default"
  expect_present "$FOLDER/initial.config"
  expect_present "$AREA/install.done"

  # It runs once: a second start changes nothing.
  clear_calls
  run_install
  check "second run status" 0 "$install_status"
  check "second run calls" "" "$(calls)"
  expect_output "applied before"
}

# No MAC matches: the default entry goes onto the first real interface, and only the
# accounts the system has get the password.
case_default_entry() {
  interface eth0 02:00:00:00:00:07
  interface lo 00:00:00:00:00:00
  interface wlan0 02:00:00:00:00:08
  write_config <<EOF
<config ver="2.0">
\t<appliances>
\t\t<appliance mac="0a:1b:2c:3d:4e:5f" type="manual">
\t\t\t<hostname>not-us</hostname>
\t\t</appliance>
\t\t<appliance mac="default" type="manual">
\t\t\t<ipv4>192.168.1.1</ipv4>
\t\t\t<subnet>255.255.255.0</subnet>
\t\t\t<default_gw>192.168.1.254</default_gw>
\t\t\t<password>$HASH</password>
\t\t\t<maintenance_hash></maintenance_hash>
\t\t\t<change_password>false</change_password>
\t\t</appliance>
\t</appliances>
</config>
EOF
  : >"$FOLDER/unattended"
  printf 'root:x:0:0:root:/root:/bin/sh\n' >"$ROOT/etc/passwd"
  run_install

  check "exit status" 0 "$install_status"
  check "calls" "ip addr flush dev eth0
ip addr add 192.168.1.1/24 dev eth0
ip link set dev eth0 up
ip route replace default via 192.168.1.254 dev eth0
chpasswd -e
  < root:$HASH" "$(calls)"
  check "deployment settings" "type=manual" "$(file_text "$AREA/deployment")"
  expect_absent "$AREA/maintenance_hash"
  expect_absent "$ROOT/etc/hostname"
}

case_no_entry() {
  interface eth0 02:00:00:00:00:07
  write_config <<EOF
<config ver="2.0">
\t<appliances>
\t\t<appliance mac="0a:1b:2c:3d:4e:5f" type="custom_ftw">
\t\t\t<config>ftw.cfg</config>
\t\t</appliance>
\t</appliances>
</config>
EOF
  mkdir -p "$FOLDER/0a1b2c3d4e5f"
  : >"$FOLDER/0a1b2c3d4e5f/config_system.cfg"
  run_install

  check "exit status" 0 "$install_status"
  check "calls" "" "$(calls)"
  expect_output "nothing applied"
  expect_absent "$FOLDER/0a1b2c3d4e5f"
  expect_absent "$AREA/deployment"
}

# The first-time configuration file and then the script run from the entry's folder,
# found by their fixed names; the script has no execute bit and no "#!" line.
case_custom_ftw_and_script() {
  interface eth0 00:50:56:aa:bb:cc
  write_config <<EOF
<config ver="2.0">
\t<appliances>
\t\t<appliance mac="00:50:56:AA:BB:CC" type="custom_ftw">
\t\t\t<config>site-a.cfg</config>
\t\t\t<script>post-setup.sh</script>
\t\t</appliance>
\t</appliances>
</config>
EOF
  mkdir -p "$FOLDER/005056AABBCC"
  printf 'install_type=gateway\n' >"$FOLDER/005056AABBCC/config_system.cfg"
  printf 'echo "script in $(pwd)" >>"$CALLS"\n' >"$FOLDER/005056AABBCC/script"
  chmod 644 "$FOLDER/005056AABBCC/script"
  : >"$FOLDER/unattended"
  run_install

  check "exit status" 0 "$install_status"
  check "calls" "config_system -f T/folder/005056AABBCC/config_system.cfg
script in T/folder/005056AABBCC" "$(calls)"
  check "deployment settings" "type=custom_ftw" "$(file_text "$AREA/deployment")"
  expect_absent "$FOLDER/005056AABBCC"
}

# A failing script or first-time configuration is reported and logged; the run still
# finishes (hotfixes recorded, folders removed) and says it failed.
case_failing_script() {
  interface eth0 00:50:56:aa:bb:cc
  write_config <<EOF
<config ver="2.0">
\t<appliances>
\t\t<appliance mac="00:50:56:aa:bb:cc" type="custom_ftw">
\t\t\t<hostname>gw-7</hostname>
\t\t\t<config>site-a.cfg</config>
\t\t\t<script>post-setup.sh</script>
\t\t</appliance>
\t</appliances>
</config>
EOF
  mkdir -p "$FOLDER/005056aabbcc"
  : >"$FOLDER/005056aabbcc/config_system.cfg"
  printf '#!/bin/sh\necho "cannot reach the server"\nexit 4\n' >"$FOLDER/005056aabbcc/script"
  : >"$FOLDER/unattended"
  export STUB_FAIL_config_system=config_system.cfg
  run_install
  unset STUB_FAIL_config_system

  check "exit status" 1 "$install_status"
  check "calls" "hostname gw-7
config_system -f T/folder/005056aabbcc/config_system.cfg" "$(calls)"
  expect_output "failed with status 4"
  grep -qF "cannot reach the server" "$AREA/install.log" || fail "the script's output is not in the log"
  grep -qF "config_system: simulated failure" "$AREA/install.log" || fail "config_system's output is not in the log"
  expect_absent "$FOLDER/005056aabbcc"
  expect_present "$AREA/install.done"
}

case_debug_mode() {
  interface eth0 00:50:56:aa:bb:cc
  write_config <<EOF
<config ver="2.0">
\t<debug_mode>1</debug_mode>
\t<appliances>
\t\t<appliance mac="00:50:56:aa:bb:cc" type="manual">
\t\t\t<hostname>dbg</hostname>
\t\t\t<script>s.sh</script>
\t\t</appliance>
\t\t<appliance mac="11:22:33:44:55:66" type="single_gw">
\t\t</appliance>
\t\t<appliance mac="default" type="manual">
\t\t</appliance>
\t</appliances>
</config>
EOF
  mkdir -p "$FOLDER/005056aabbcc" "$FOLDER/112233445566" "$FOLDER/default"
  printf 'true\n' >"$FOLDER/005056aabbcc/script"
  : >"$FOLDER/unattended"
  run_install

  check "exit status" 0 "$install_status"
  check "calls" "hostname dbg" "$(calls)"
  expect_present "$FOLDER/005056aabbcc/script"
  expect_present "$FOLDER/112233445566"
  expect_present "$FOLDER/default"
}

# Without the unattended marker the operator is asked first; an empty answer (or no
# console at all) means yes. With the marker nothing is asked.
case_unattended() {
  interface eth0 00:50:56:aa:bb:cc
  write_config <<EOF
<config ver="2.0">
\t<appliances>
\t\t<appliance mac="00:50:56:aa:bb:cc" type="manual">
\t\t\t<hostname>asked</hostname>
\t\t</appliance>
\t</appliances>
</config>
EOF
  local marker answer expected
  while read -r marker answer expected; do
    rm -rf "$AREA" "$FOLDER/unattended"
    clear_calls
    [ "$marker" = no ] || : >"$FOLDER/unattended"
    if [ "$answer" = none ]; then
      BREVANE_CONSOLE=$T/no-such-console
    else
      BREVANE_CONSOLE=$T/console
      printf '%s\n' "${answer#-}" >"$T/console"
    fi
    run_install
    check "marker $marker, answer $answer: status" 0 "$install_status"
    check "marker $marker, answer $answer: calls" "$expected" "$(calls)"
    if [ "$marker" = yes ]; then
      expect_present "$AREA/unattended"
      grep -qF "[Y/n]" "$T/out" && fail "asked although unattended"
    else
      expect_absent "$AREA/unattended"
      expect_output "Apply the configuration of 00:50:56:aa:bb:cc (manual) to this machine? [Y/n]"
    fi
  done <<'EOF'
no n
no No
no y hostname asked
no - hostname asked
no none hostname asked
yes n hostname asked
EOF
  export BREVANE_CONSOLE=$T/console
}

# The older layout: no appliances wrapper, no type, an empty interface element.
case_form_1_0() {
  interface eth0 00:50:56:aa:bb:cc
  write_config <<EOF
<config ver="1.0">
\t\t<appliance mac="00:50:56:aa:bb:cc">
\t\t\t<ipv4>172.16.0.10</ipv4>
\t\t\t<subnet>255.255.0.0</subnet>
\t\t\t<interface></interface>
\t\t</appliance>
</config>
EOF
  : >"$FOLDER/unattended"
  run_install

  check "exit status" 0 "$install_status"
  check "calls" "ip addr flush dev eth0
ip addr add 172.16.0.10/16 dev eth0
ip link set dev eth0 up" "$(calls)"
  check "deployment settings" "type=manual" "$(file_text "$AREA/deployment")"
}

# Texts from the stick never become paths outside the folder or shell code: an entry
# whose MAC climbs out of the folder, a hotfix name with a path, a host name with shell
# syntax, a mask that is not one.
case_hostile_input() {
  interface eth0 00:50:56:aa:bb:cc
  write_config <<'EOF'
<config ver="2.0">
\t<hotfixes>
\t\t<hotfix>../outside/evil.tgz</hotfix>
\t</hotfixes>
\t<appliances>
\t\t<appliance mac="../outside" type="manual">
\t\t</appliance>
\t\t<appliance mac="00:50:56:aa:bb:cc" type="manual">
\t\t\t<hostname>x$(touch pwned)</hostname>
\t\t\t<ipv4>10.0.0.5</ipv4>
\t\t\t<subnet>255.0.255.0</subnet>
\t\t</appliance>
\t</appliances>
</config>
EOF
  mkdir -p "$T/outside"
  : >"$T/outside/evil.tgz"
  : >"$FOLDER/unattended"
  (cd "$T" && run_install && echo "$install_status" >"$T/status")
  install_status=$(cat "$T/status")

  check "exit status" 1 "$install_status"
  check "calls" "" "$(calls)"
  check "recorded hotfixes" "" "$(file_text "$AREA/hotfixes.list")"
  expect_present "$T/outside/evil.tgz"
  expect_absent "$T/pwned"
  expect_absent "$ROOT/etc/hostname"
  expect_output "is not a subnet mask"
  expect_output "not a valid host name"
}

# The hotfixes are recorded in the operator's order and handed to the hook with their
# folder; the hook installs the deployment agent first (by name or by content), logs, and
# does nothing on a second run.
case_hotfixes() {
  interface eth0 00:50:56:aa:bb:cc
  write_config <<EOF
<config ver="2.0">
\t<hotfixes>
\t\t<hotfix>HF_A.tgz</hotfix>
\t\t<hotfix>Check_DeploymentAgent_R80.tgz</hotfix>
\t\t<hotfix>HF_B&C.tgz</hotfix>
\t\t<hotfix>agent_from_a_folder.tgz</hotfix>
\t</hotfixes>
\t<appliances>
\t</appliances>
</config>
EOF
  hotfix_package HF_A.tgz hf.config
  hotfix_package Check_DeploymentAgent_R80.tgz HVda-00-00.i386.rpm
  hotfix_package "HF_B&C.tgz" hf.config
  hotfix_package agent_from_a_folder.tgz HVda-00-00.i386.rpm
  run_install

  check "install status" 0 "$install_status"
  check "install calls" "" "$(calls)"
  check "recorded hotfixes" "HF_A.tgz
Check_DeploymentAgent_R80.tgz
HF_B&C.tgz
agent_from_a_folder.tgz" "$(file_text "$AREA/hotfixes.list")"
  check "moved packages" "Check_DeploymentAgent_R80.tgz
HF_A.tgz
HF_B&C.tgz
agent_from_a_folder.tgz" "$(ls "$AREA/hotfixes" | LC_ALL=C sort)"
  expect_absent "$FOLDER/hotfixes"
  expect_absent "$FOLDER/install_hotfixes"
  cmp -s "$hotfixes_src" "$AREA/install_hotfixes" || fail "install_hotfixes was not moved intact"
  [ -x "$AREA/install_hotfixes" ] || fail "install_hotfixes is not executable"

  printf 'Welcome\n' >"$ROOT/etc/motd"
  run_hotfixes
  check "hook status" 0 "$hotfix_status"
  check "hook calls" "updock install T/root/var/lib/installation_configuration/hotfixes/Check_DeploymentAgent_R80.tgz
updock install T/root/var/lib/installation_configuration/hotfixes/agent_from_a_folder.tgz
updock install T/root/var/lib/installation_configuration/hotfixes/HF_A.tgz
updock install T/root/var/lib/installation_configuration/hotfixes/HF_B&C.tgz" "$(calls)"
  grep -qF "HF_B&C.tgz installed." "$ROOT/var/log/install_hotfixes.log" || fail "the log lacks the installations"
  check "motd untouched" Welcome "$(file_text "$ROOT/etc/motd")"

  clear_calls
  run_hotfixes
  check "second hook run status" 0 "$hotfix_status"
  check "second hook run calls" "" "$(calls)"
}

# A failing installation stops the run, is logged with the tool's output and shows in
# the message of the day; the next run resumes with it and clears the message.
case_hotfix_failure() {
  interface eth0 00:50:56:aa:bb:cc
  write_config <<EOF
<config ver="2.0">
\t<hotfixes>
\t\t<hotfix>HF_A.tgz</hotfix>
\t\t<hotfix>HF_B.tgz</hotfix>
\t\t<hotfix>DeploymentAgent.tgz</hotfix>
\t</hotfixes>
\t<appliances>
\t</appliances>
</config>
EOF
  hotfix_package HF_A.tgz hf.config
  hotfix_package HF_B.tgz hf.config
  hotfix_package DeploymentAgent.tgz HVda-00-00.i386.rpm
  run_install
  check "install status" 0 "$install_status"
  printf 'Welcome\n' >"$ROOT/etc/motd"

  export STUB_FAIL_updock=HF_A.tgz
  run_hotfixes
  unset STUB_FAIL_updock
  local dir=T/root/var/lib/installation_configuration/hotfixes
  check "failing run status" 1 "$hotfix_status"
  check "failing run calls" "updock install $dir/DeploymentAgent.tgz
updock install $dir/HF_A.tgz" "$(calls)"
  check "motd" "Welcome
Hotfix installation failed: HF_A.tgz (the hotfix tool ended with status 3). See T/root/var/log/install_hotfixes.log for details." \
    "$(file_text "$ROOT/etc/motd")"
  grep -qF "updock: simulated failure" "$ROOT/var/log/install_hotfixes.log" || fail "the tool's output is not in the log"

  clear_calls
  run_hotfixes
  check "retry status" 0 "$hotfix_status"
  check "retry calls" "updock install $dir/HF_A.tgz
updock install $dir/HF_B.tgz" "$(calls)"
  check "motd after the retry" Welcome "$(file_text "$ROOT/etc/motd")"

  # A package that vanished is a failure of its own.
  printf 'HF_C.tgz\n' >>"$AREA/hotfixes.list"
  clear_calls
  run_hotfixes
  check "missing package status" 1 "$hotfix_status"
  check "missing package calls" "" "$(calls)"
  check "missing package motd" "Welcome
Hotfix installation failed: HF_C.tgz (the package is missing from $dir). See T/root/var/log/install_hotfixes.log for details." \
    "$(file_text "$ROOT/etc/motd")"
}

if ! printf '%s\n' "${cases[@]}" | grep -qx -- "$case_name"; then
  echo "unknown case $case_name" >&2
  exit 2
fi
"case_$case_name"
exit "$failed"
