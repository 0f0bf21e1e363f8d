#!/usr/bin/env bash
# package_tree.sh CPACK BUILD PREFIX INSTALL_DIR BIN_DIR DATA_DIR: makes the TGZ package of
# BUILD and checks that it holds the installed tree under PREFIX, with desktop entries that
# name the programs where the package puts them.
set -euo pipefail
cpack=$1 build=$2 prefix=${3#/} install_dir=$4 bin_dir=$5 data_dir=$6
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
"$cpack" -G TGZ --config "$build/CPackConfig.cmake" -B "$work" >"$work/log" 2>&1 || {
  cat "$work/log"; exit 1; }
packages=("$work"/webmaster-tools-*-Linux.tar.gz)
[ -f "${packages[0]}" ] || { echo "no webmaster-tools-<version>-Linux.tar.gz in:"; ls "$work"; exit 1; }
tar tzf "${packages[0]}" | sed 's|^\./||; s|/$||' | sort >"$work/list"

expected=("$bin_dir/webmaster" "$bin_dir/webmaster-tools"
  "$install_dir/webmaster/webmaster" "$install_dir/webmaster/webmaster-browse"
  "$install_dir/webmaster/webmaster_jpeg.so" "$install_dir/webmaster/webmaster_qt.so")
for name in serpmeta pagedensity sitecheck batchswap snippetforge mailgate pagehue textmeter launcher; do
  expected+=("$install_dir/$name/$name" "$data_dir/applications/webmaster-$name.desktop"
    "$data_dir/icons/hicolor/scalable/apps/webmaster-$name.svg")
done
status=0
for path in "${expected[@]}"; do
  grep -qxF "$prefix/$path" "$work/list" || { echo "missing from the package: $prefix/$path"; status=1; }
done
exec_line=$(tar xzf "${packages[0]}" -O --wildcards "*applications/webmaster-textmeter.desktop" | grep '^Exec=')
want="Exec=\"/$prefix/$install_dir/textmeter/textmeter\""
[ "$exec_line" = "$want" ] || { echo "desktop entry: $exec_line, expected $want"; status=1; }
[ $status -eq 0 ] && echo "$(wc -l <"$work/list") entries in $(basename "${packages[0]}")"
exit $status
