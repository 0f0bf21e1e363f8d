#!/usr/bin/env bash
# install_tree.sh CMAKE BUILD RECORD [--remove]: installs BUILD into a new folder under /tmp
# (where any user can reach it, as /usr) and writes that folder's name into RECORD; with
# --remove, removes the folder RECORD names.
set -euo pipefail
cmake=$1 build=$2 record=$3
remove_recorded() {
  [ -f "$record" ] || return 0
  local old
  old=$(cat "$record")
  case "$old" in /tmp/webmaster-install.*) rm -rf -- "$old" ;; esac
  rm -f -- "$record"
}
remove_recorded
[ "${4:-}" = --remove ] && exit 0
prefix=$(mktemp -d /tmp/webmaster-install.XXXXXX)
chmod 755 "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
echo "$prefix" >"$record"
