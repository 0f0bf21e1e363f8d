#!/usr/bin/env bash
# Writes the word-processor fixtures: each <name>.txt (UTF-8, our own text) converted to
# <name>.rtf by LibreOffice Writer. The reader's tests expect the text of each .txt back.
# Needs libreoffice-writer-nogui; run it again only when a text changes.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for txt in *.txt; do
  soffice -env:UserInstallation=file://"$profile" --headless \
    --infilter="Text (encoded):UTF8,LF,,," --convert-to rtf:"Rich Text Format" \
    --outdir . "$txt" >/dev/null
done
