#!/usr/bin/env bash
# scripts/make-fixture makes a cached file again when its recipe changes, or a helper that the recipe calls,
# at any depth; a recipe that calls no helper but encode keeps the folder that its own text names.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/tests/media"
cp "$here/scripts/make-fixture" "$work/scripts/"
export TROVIX_MEDIA_CACHE=$work/cache

fail() { echo "make_fixture_test: $*" >&2; exit 1; }

recipes() {  # WORD: a helper that writes WORD, a helper that calls it, and recipes over them
    cat >"$work/tests/media/recipes.sh" <<RECIPES
inner_helper() { echo $1; }
outer_helper() { inner_helper; }
helped.txt() { outer_helper >"\$out"; }
derived.txt() { cat "\$(fixture helped.txt)" >"\$out"; }
plain.txt() { echo plain >"\$out"; }
RECIPES
}

made() { cat "$("$work/scripts/make-fixture" "$1")"; }

recipes one
[[ $(made helped.txt) == one ]] || fail "the first file is not made from its helpers"
[[ $(made derived.txt) == one ]] || fail "a file made from another is not made"
plain_before=$("$work/scripts/make-fixture" plain.txt)
recipes two
[[ $(made helped.txt) == two ]] || fail "a change to a helper two calls deep leaves the file as it was"
[[ $(made derived.txt) == two ]] || fail "a change to the recipe of the file it starts from leaves it as it was"
[[ $("$work/scripts/make-fixture" plain.txt) == "$plain_before" ]] || fail "a recipe that no change touched is made again"
# The folder of a recipe without helpers is the checksum of the recipe and encode, as it always was.
expected=$(bash -c "source <(sed -n '/^encode() {/,/^}/p' '$work/scripts/make-fixture'); plain.txt() { echo plain >\"\$out\"; }; cksum <<<\"\$(declare -f plain.txt encode)\" | cut -d' ' -f1")
[[ $(basename "$(dirname "$plain_before")") == "$expected" ]] || fail "the folder of a recipe without helpers moved"
echo "make_fixture_test: ok"
