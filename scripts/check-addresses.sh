#!/usr/bin/env bash
# Fails when README, the packaging or the desktop files name a web or repository address. The
# project publishes none of its own, so any such address is someone else's or does not exist. The
# format address of Debian's copyright file is the format's name, not an address of a project.
set -euo pipefail
cd "$(dirname "$0")/.."
found=$(grep -rnoE '(https?|git|ssh)://[^ )">]+|git@[^ ]+' README.md CMakeLists.txt packaging app/desktop docs/lanterra.1 2>/dev/null |
        grep -vE 'https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/$' || true)
if [[ -n $found ]]; then
    echo "Addresses that are not the project's:" >&2
    echo "$found" >&2
    exit 1
fi
echo "check-addresses: no foreign address"
