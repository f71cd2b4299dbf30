#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, lowest first:
#   platform <- util <- settings
#   app/index/store <- app/index/reader <- app/index/search, app/index/shelf <- app/index/text,
#   app/index/versions, app/index/project
#   <- app/browser <- app (the window, its parts and the loaders)
# A folder's tests, benchmarks and fuzz targets may include what the folder may, and testsupport/.
# Only the direction is checked. Usage: check-layers.sh [source root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# What the files below each folder may include (prefixes of paths from the source root). The most
# specific folder that holds a file decides; app/ holds the top and may include anything of ours.
declare -A allowed=(
    [platform]="platform/"
    [util]="util/ platform/"
    [settings]="settings/ util/ platform/"
    [testsupport]="testsupport/ util/ platform/"
    [app/index/store]="app/index/store/ util/ platform/"
    [app/index/reader]="app/index/reader/ app/index/store/ util/ platform/"
    [app/index/search]="app/index/search/ app/index/reader/ app/index/store/ util/ platform/"
    [app/index/shelf]="app/index/shelf/ app/index/reader/ app/index/store/ util/ platform/"
    [app/index/versions]="app/index/versions/ app/index/shelf/ app/index/reader/ app/index/store/ util/ platform/"
    [app/index/text]="app/index/text/ app/index/shelf/ app/index/reader/ app/index/store/ util/ platform/"
    [app/index/project]="app/index/project/ app/index/shelf/ app/index/reader/ app/index/store/ util/ platform/"
    [app/index/tests]="app/index/ util/ platform/"
    [app/index/bench]="app/index/ app/ util/ platform/ settings/"
    [app/index/fuzz]="app/index/ util/ platform/"
    [app/browser]="app/browser/ app/index/ settings/ util/ platform/"
    [app]="app/ settings/ util/ platform/"
)
ours="app/ platform/ util/ settings/ testsupport/"

layer_of() { # the most specific folder of the table that holds the file
    local dir=$1
    while [[ -n "$dir" && "$dir" != . ]]; do
        [[ -n "${allowed[$dir]+x}" ]] && { echo "$dir"; return; }
        dir=$(dirname "$dir")
    done
}

status=0
while IFS= read -r file; do
    layer=$(layer_of "$(dirname "$file")")
    [[ -n "$layer" ]] || continue
    may=${allowed[$layer]}
    # A folder's own tests also see the shared test helpers.
    [[ "$file" == */tests/* || "$file" == */bench/* || "$file" == */fuzz/* ]] && may+=" testsupport/"
    while IFS= read -r included; do
        [[ "$included" == */* ]] || continue # a file beside it, or a generated one
        ourown=0
        for prefix in $ours; do [[ "$included" == "$prefix"* ]] && ourown=1; done
        ((ourown)) || continue
        ok=0
        for prefix in $may; do [[ "$included" == "$prefix"* ]] && ok=1; done
        if ((!ok)); then
            echo "layer check: $file ($layer) includes $included, which is above it" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find app platform util settings testsupport -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

((status == 0)) && echo "layer check: every include runs down the layers"
exit $status
