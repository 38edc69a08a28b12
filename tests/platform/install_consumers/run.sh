#!/usr/bin/env bash
# Installs a build into a fresh prefix and builds and runs the C consumer
# against it twice: through find_package(Sontra52) and through pkg-config.
#   run.sh BUILD_DIR WORK_DIR C_COMPILER C_FLAGS LINKER_FLAGS GENERATOR VERSION
# The flags are the build's own (sanitizers, -m32), so the consumer matches it.
set -euo pipefail
build_dir=$1 work_dir=$2 cc=$3 cflags=$4 ldflags=$5 generator=$6 version=$7
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work_dir/prefix

rm -rf "$work_dir"
mkdir -p "$work_dir"
cmake --install "$build_dir" --prefix "$prefix" >"$work_dir/install.log"

# The library sits under its SONAME, with the development link beside it.
libdir=$(dirname "$(find "$prefix" -name 'libSontra52.so' | head -n 1)")
soname=$(objdump -p "$libdir/libSontra52.so" | awk '/SONAME/ { print $2 }')
[ "$soname" = "libSontra52.so.${version%%.*}" ] || { echo "SONAME is '$soname'"; exit 1; }
[ -f "$libdir/$soname" ] && [ -f "$libdir/libSontra52.so.$version" ] || { echo "missing $soname"; exit 1; }
[ -f "$prefix/include/sontra52.h" ] && [ -f "$prefix/include/sontra52_result_text.h" ] || { echo "missing header"; exit 1; }

# Move the tree: both package files must find the prefix relative to themselves.
mv "$prefix" "$work_dir/moved"
prefix=$work_dir/moved
libdir=${libdir/$work_dir\/prefix/$prefix}

echo "== find_package"
cmake -S "$here" -B "$work_dir/cmake-consumer" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DSONTRA52_EXPECTED_VERSION="$version" >"$work_dir/cmake-consumer.log"
cmake --build "$work_dir/cmake-consumer" >>"$work_dir/cmake-consumer.log"
"$work_dir/cmake-consumer/consumer"

echo "== pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion sontra52)" = "$version" ] || { echo "pkg-config version differs"; exit 1; }
# shellcheck disable=SC2046,SC2086 # the flags are lists of words
"$cc" $cflags -DEXPECTED_VERSION="\"$version\"" $(pkg-config --cflags sontra52) "$here/consumer.c" -o "$work_dir/pkgconfig-consumer" \
  $ldflags $(pkg-config --libs sontra52) -Wl,-rpath,"$(pkg-config --variable=libdir sontra52)"
"$work_dir/pkgconfig-consumer"

# The command installed beside the library runs from the moved tree too.
if [ -x "$prefix/bin/sontra52" ]; then
  echo "== installed command"
  "$prefix/bin/sontra52" --version
  for f in share/man/man1/sontra52.1 share/man/man1/rastertosontra52.1 share/bash-completion/completions/sontra52; do
    [ -f "$prefix/$f" ] || { echo "missing $f"; exit 1; }
  done
fi
