#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each one for
# SECONDS (default 600), one after the other, from small seeds made here with the
# real tools. Crashes, leaks and timeouts land in build/fuzz/findings/NAME/; copy a
# finding into tests/fuzz_regressions/NAME/ to keep it as a regression test.
#
#   bench/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
bin=build/fuzz/fuzz
work=build/fuzz/work
mkdir -p "$work"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

seed() {  # seed NAME DIR: a few valid inputs for the target
  local name=$1 dir tree
  dir=$(cd "$2" && pwd)
  tree=$(mktemp -d)
  mkdir -p "$tree/system/base" "$tree/orvo6/sub"
  printf 'R81.20 (Tessel)\n' > "$tree/system/base/VERSION"
  printf 'AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\nPCI_FLAG=no\n' > "$tree/system/base/SETUP"
  printf 'x' > "$tree/orvo6/sub/a"
  printf '<?xml version="1.0"?>\n<config ver="2.0">\n<appliance mac="default" type="manual">\n<ipv4>10.0.0.2</ipv4>\n</appliance>\n</config>\n' > "$tree/initial.config"
  printf 'name=HF1\n' > "$tree/hf.config"
  case $name in
    iso_fuzzer)
      xorriso -outdev "$dir/rr.iso" -map "$tree" / >/dev/null 2>&1
      xorriso -outdev "$dir/joliet.iso" -rockridge off -joliet on -map "$tree" / >/dev/null 2>&1 ;;
    tar_fuzzer|gzip_fuzzer)
      tar -C "$tree" -cf "$dir/plain.tar" hf.config system
      gzip -c "$dir/plain.tar" > "$dir/package.tgz" ;;
    zip_import_fuzzer)
      mkdir -p "$tree/pkg/installation_configuration/001122334455"
      cp "$tree/initial.config" "$tree/pkg/installation_configuration/initial.config"
      printf '#!/bin/sh\necho hi\n' > "$tree/pkg/installation_configuration/001122334455/script"
      (cd "$tree/pkg" && zip -qr "$dir/package.zip" installation_configuration)
      (cd "$tree/pkg" && zip -q0r "$dir/stored.zip" installation_configuration) ;;
    request_fuzzer)
      # Lines as EncodeRequest and EncodeCommand write them: a device with hotfixes,
      # events and an ISO path that is not UTF-8 (base64), an image file, and the
      # window's two commands.
      printf '%s' '{"bootOption":4,"configurationPackage":"/tmp/brevane-1000/window/export.zip","confirmBeforeInstall":false,"debug":false,"fullFormat":false,"genericEvents":[[1700000000,"Halvern Brevane","ID_GO","WM_COMMAND"]],"hotfixes":["/home/op/hotfixes/HF_R81_20_T92.tgz","/home/op/hotfixes/X_FULL.tar","/home/op/DeploymentAgent/agent.tgz"],"iso":{"base64":"L2lzb3MvSGFsdmVybiBDYWbpIFI4MS4yMC5pc28="},"kind":"request","level":3,"specificEvents":[[1700000001,"Warning","ISO version","R81.20"],[1700000002,"Warning","number of burns","1"]],"target":{"imageFile":false,"model":"DataTraveler 3.0","path":"/dev/sdb","serial":"0019E06B","size":16008609792,"vendor":"Kingston"},"verify":true,"version":1,"writeCount":2}' > "$dir/device"
      printf '%s' '{"bootOption":1,"configurationPackage":"","confirmBeforeInstall":true,"debug":true,"fullFormat":true,"genericEvents":[],"hotfixes":[],"iso":"/isos/R81.20.iso","kind":"request","level":0,"specificEvents":[],"target":{"imageFile":true,"model":"","path":"/home/op/stick.img","serial":"","size":8000000000,"vendor":""},"verify":false,"version":1,"writeCount":1}' > "$dir/image"
      printf '%s' '{"kind":"stop"}' > "$dir/stop"
      printf '%s' '{"answer":"no","id":7,"kind":"answer"}' > "$dir/answer" ;;
    initial_config_fuzzer|legacy_import_fuzzer)
      cp "$tree/initial.config" "$dir/initial.config" ;;
    *)
      cp "$tree/initial.config" "$dir/sample" ;;
  esac
  rm -rf "$tree"
}

status=0
for name in "${targets[@]}"; do
  corpus="$work/corpus/$name"
  findings="build/fuzz/findings/$name"
  mkdir -p "$corpus" "$findings"
  [ -n "$(ls -A "$corpus")" ] || seed "$name" "$corpus"
  echo "== $name for ${seconds}s"
  if ! (cd "$work" && "../../../$bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
        -max_len=262144 -print_final_stats=1 -artifact_prefix="../../../$findings/" "corpus/$name" \
        > "$name.log" 2>&1); then
    echo "   finding in $findings (log: $work/$name.log)"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/$name.log" | sed 's/^/   /' || true
done
exit $status
