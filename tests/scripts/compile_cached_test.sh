#!/usr/bin/env bash
# scripts/compile-cached against a real clang and ccache: two clones of one small project,
# in different folders, share the objects compiled with a precompiled header image; an image
# made from other headers gets another key; and an image newer than its digest is hashed
# itself, so a digest left behind never vouches for an image it did not describe.
#
#   compile_cached_test.sh REPOSITORY-ROOT      # exit 77: clang++ or ccache is missing
set -euo pipefail
launcher=$1/scripts/compile-cached
command -v clang++ >/dev/null && command -v ccache >/dev/null || {
  echo "SKIPPED: needs clang++ and ccache"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/ccache.conf"
export CCACHE_DIR=$work/cache CCACHE_TEMPDIR=$work/cache-tmp CCACHE_CONFIGPATH=$work/ccache.conf
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_NOHASHDIR=true CCACHE_DEPEND=true CCACHE_INODECACHE=true
unset CCACHE_PCH_EXTSUM CCACHE_NOPCH_EXTSUM CCACHE_DISABLE CCACHE_RECACHE

# A clone: ROOT/image.hxx (its headers), ROOT/use.cpp, and the build folder ROOT/build.
make_clone() {
  mkdir -p "$1/build"
  printf '#include <vector>\n#include <string>\n' >"$1/build/image.hxx"
  printf '/* image */\n' >"$1/build/image.hxx.cxx"
  printf 'int count() { std::vector<std::string> v{"a", "b"}; return int(v.size()); }\n' \
    >"$1/use.cpp"
}
# The two compiles as CMake writes them for clang, run in ROOT/build.
make_image() {
  (cd "$1/build" && CCACHE_BASEDIR=$1 "$launcher" clang++ -std=c++20 -Xclang -emit-pch \
    -Xclang -include -Xclang "$1/build/image.hxx" -x c++-header -MD -MT image.pch \
    -MF image.pch.d -o image.pch -c "$1/build/image.hxx.cxx")
}
compile_use() {
  (cd "$1/build" && CCACHE_BASEDIR=$1 "$launcher" clang++ -std=c++20 \
    -Xclang -include-pch -Xclang "$1/build/image.pch" -Xclang -include \
    -Xclang "$1/build/image.hxx" -MD -MT use.o -MF use.o.d -o use.o -c "$1/use.cpp")
}
hits() { ccache --print-stats | awk '$1 == "direct_cache_hit" { print $2 }'; }
fail() { echo "FAILED: $*"; exit 1; }

make_clone "$work/one"
make_clone "$work/elsewhere/two"
make_image "$work/one" && compile_use "$work/one"
make_image "$work/elsewhere/two"
# Each image names its own folders: without the digest the second clone would miss.
! cmp -s "$work/one/build/image.pch" "$work/elsewhere/two/build/image.pch" ||
  fail "the two images are alike byte for byte: this test no longer shows the digest at work"
[ "$(cat "$work/one/build/image.pch.sum")" = "$(cat "$work/elsewhere/two/build/image.pch.sum")" ] ||
  fail "the digests of two images of the same headers differ"

before=$(hits)
compile_use "$work/elsewhere/two"
[ "$(hits)" -eq $((before + 1)) ] || fail "the second clone missed the first clone's object"

# An image newer than its digest (remade without this launcher) is hashed itself: the
# digest beside it may describe the image it replaced. Here the old digest is the first
# clone's, so taking it would hit.
(cd "$work/elsewhere/two/build" && clang++ -std=c++20 -Xclang -emit-pch -Xclang -include \
  -Xclang image.hxx -x c++-header -o image.pch -c image.hxx.cxx)
cp "$work/one/build/image.pch.sum" "$work/elsewhere/two/build/image.pch.sum"
touch -d '-1 minute' "$work/elsewhere/two/build/image.pch.sum"
before=$(hits)
compile_use "$work/elsewhere/two"
[ "$(hits)" -eq "$before" ] || fail "a digest older than its image still keyed the object"

# Other headers in the image: another digest.
printf '#include <map>\n' >>"$work/elsewhere/two/build/image.hxx"
make_image "$work/elsewhere/two"
[ "$(cat "$work/one/build/image.pch.sum")" != "$(cat "$work/elsewhere/two/build/image.pch.sum")" ] ||
  fail "an image of other headers kept the digest"
echo "passed"
