#!/usr/bin/env bash
# Refreshes the symbol artwork from the Phosphor icon set's npm package:
# every icon named in names.txt, in regular, bold and fill weights, and the
# set's licence. Run it after adding a name; commit what it changes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
version="${PHOSPHOR_VERSION:-2.1.1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@phosphor-icons/core@$version" >/dev/null && tar xzf ./*.tgz)
assets="$work/package/assets"
rm -f "$here"/*.svg
grep -v '^#' "$here/names.txt" | awk 'NF == 2 { print $2 }' | sort -u | while read -r icon; do
  cp "$assets/regular/$icon.svg" "$here/$icon.svg"
  cp "$assets/bold/$icon-bold.svg" "$here/$icon-bold.svg"
  cp "$assets/fill/$icon-fill.svg" "$here/$icon-fill.svg"
done
cp "$work/package/LICENSE" "$here/LICENSE"
echo "phosphor-icons/core $version" > "$here/VERSION"
