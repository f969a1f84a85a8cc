#!/usr/bin/env bash
# Makes the Debian package from a built tree with cpack, checks its control fields
# and that this machine satisfies every Depends entry, unpacks it into a fresh root
# and, from the unpacked files: runs both programs' --version and brevane-cli
# inspect on an ISO made here, validates the launcher, renders the manual pages
# (no warnings, every command and option of brevane-cli documented), and runs
# lintian, which must find no error.
# Usage: check_package.sh CPACK BUILD_DIR WORK_DIR VERSION [BUILD_NUMBER]
set -euo pipefail
cpack=$1 build=$2 work=$3 version=$4 build_number=${5:-}

fail() {
  echo "check_package: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed:$(printf '\n')$(cat "$work/cpack.log")"
deb="$work/out/brevane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack made no $deb: $(ls "$work/out")"
echo "package: $deb ($(stat -c %s "$deb") bytes)"

# --- control fields
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = brevane ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
for name in Maintainer Section Priority Description; do
  [ -n "$(field "$name")" ] || fail "no $name field"
done
depends=$(field Depends)
echo "Depends: $depends"
# The programs run at run time are named by hand; dpkg-shlibdeps adds the libraries.
for needed in ntfs-3g pkexec polkitd libc6 libqt6widgets6 libiso9660-11 libntfs-3g89; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done

# Every entry is satisfied here: one of its alternatives is installed in a version
# that meets the entry's relation.
satisfied() {  # NAME [OP VERSION]
  local status installed
  status=$(dpkg -s "$1" 2>/dev/null | sed -n 's/^Status: //p' | head -n1)
  [ "$status" = "install ok installed" ] || return 1
  [ -z "${2:-}" ] && return 0
  installed=$(dpkg -s "$1" | sed -n 's/^Version: //p' | head -n1)
  dpkg --compare-versions "$installed" "$2" "$3"
}
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  ok=no
  IFS='|' read -ra alternatives <<<"$entry"
  for alternative in "${alternatives[@]}"; do
    # "libc6 (>= 2.34)" -> libc6 >= 2.34
    read -r name relation <<<"$(tr -d '()' <<<"$alternative")"
    # shellcheck disable=SC2086 # the relation is an operator and a version, or nothing
    if satisfied "$name" $relation; then ok=yes; fi
  done
  [ "$ok" = yes ] || fail "Depends entry '$entry' is not satisfied on this machine"
done

# --- the files, each at its place
root="$work/root"
dpkg-deb -x "$deb" "$root"
expected=(
  usr/bin/brevane
  usr/bin/brevane-cli
  usr/share/applications/com.halvern.Brevane.desktop
  usr/share/doc/brevane/NOTICES
  usr/share/doc/brevane/changelog.gz
  usr/share/doc/brevane/copyright
  usr/share/icons/hicolor/scalable/apps/brevane.svg
  usr/share/lintian/overrides/brevane
  usr/share/man/man1/brevane-cli.1.gz
  usr/share/man/man1/brevane.1.gz
  usr/share/metainfo/com.halvern.Brevane.metainfo.xml
  usr/share/polkit-1/actions/com.halvern.Brevane.policy
)
actual=$(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$actual" = "$(printf '%s\n' "${expected[@]}")" ] || fail "the package holds:$(printf '\n')$actual"
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/bin/brevane-cli</annotate>' \
  "$root/usr/share/polkit-1/actions/com.halvern.Brevane.policy" || fail "the polkit action does not name /usr/bin/brevane-cli"
for component in libcdio syslinux ntfs-3g; do
  grep -q "source package $component," "$root/usr/share/doc/brevane/NOTICES" || fail "NOTICES does not name $component"
done

# --- the programs, from the package
cli="$root/usr/bin/brevane-cli"
build_text="unknown build"
[ -n "$build_number" ] && build_text="build $build_number"
out=$("$cli" --version)
[ "$out" = "brevane-cli $version ($build_text)" ] || fail "brevane-cli --version printed '$out'"
out=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/brevane" --version)
[ "$out" = "brevane $version ($build_text)" ] || fail "brevane --version printed '$out'"

tree="$work/iso-tree"
mkdir -p "$tree/system/base"
printf 'Halvern System R81.20\n' >"$tree/system/base/VERSION"
printf 'AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n' >"$tree/system/base/SETUP"
xorriso -outdev "$work/r81.iso" -rockridge on -map "$tree" / -commit >"$work/xorriso.log" 2>&1 ||
  fail "xorriso failed: $(cat "$work/xorriso.log")"
out=$("$cli" inspect --json "$work/r81.iso") || fail "inspect exited $?: $out"
for expect in '"usable":true' '"release":"System R81.20"' '"autoConfigVersion":2'; do
  grep -qF "$expect" <<<"$out" || fail "inspect printed $out, without $expect"
done

# --- the launcher and the manual pages
out=$(desktop-file-validate "$root/usr/share/applications/com.halvern.Brevane.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed: $out"
  [ -z "$out" ] || fail "man -l $page warns: $out"
done

# Every command of brevane-cli has a section of its own in its page, and every option
# its help lists is in the page.
page=$(gzip -dc "$root/usr/share/man/man1/brevane-cli.1.gz")
document() {  # the command path, words after the program name
  local help options option subcommands subcommand
  help=$("$cli" "$@" --help)
  if [ $# -gt 0 ] && ! grep -q '^Subcommands:' <<<"$help"; then
    grep -qx "\.SS \"\?$*\"\?" <<<"$page" || fail "brevane-cli(1) has no section for '$*'"
  fi
  options=$(grep -oE -- '(^|[ ,])--[a-z][a-z0-9-]*' <<<"$help" | tr -d ' ,' | sort -u)
  for option in $options; do
    grep -qF -- "\\fB$option\\fR" <<<"$page" || fail "brevane-cli(1) does not document '$* $option'"
  done
  subcommands=$(sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help")
  for subcommand in $subcommands; do
    document "$@" "$subcommand"
  done
}
document

# --- lintian: no error; what it leaves is printed
status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian found errors (status $status)"
echo "check_package: ok"
