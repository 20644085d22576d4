#!/bin/sh
# Installs the build tree into a temporary prefix, checks the installed files,
# then builds the small program in consumer/ against that prefix twice: with
# find_package(tesk) and with pkg-config. Both must print the same result.
# Arguments: build directory, configuration, consumer directory, C++ compiler,
# extra link flags (the sanitizer runtime, when the library was built with it).
set -eu
build=$1 config=$2 consumer=$3 cxx=$4 linkflags=${5:-}
expected="nPoints 8 RR 0.32 L_max 3 DET 0.75"

work=$(mktemp -d "${TMPDIR:-/tmp}/tesk-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --config "$config" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }

for f in bin/tesk bin/tesk-scan include/tesk.h share/man/man1/tesk.1 share/man/man1/tesk-scan.1; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
libdir=$(cd "$prefix" && dirname "$(find . -name libtesk.a | head -n 1)")
libdir=${libdir#./}
[ "$libdir" != . ] || { echo "not installed: libtesk.a"; exit 1; }
for f in cmake/tesk/tesk-config.cmake cmake/tesk/tesk-config-version.cmake pkgconfig/tesk.pc; do
  [ -f "$prefix/$libdir/$f" ] || { echo "not installed: $libdir/$f"; exit 1; }
done
"$prefix/bin/tesk" -V | grep -q '^Tesk, version ' || { echo "installed tesk -V failed"; exit 1; }
"$prefix/bin/tesk-scan" --version | grep -q '^tesk-scan ' || { echo "installed tesk-scan --version failed"; exit 1; }

check() {
  got=$("$1")
  [ "$got" = "$expected" ] || { printf '%s printed "%s", expected "%s"\n' "$2" "$got" "$expected"; exit 1; }
}

# find_package(tesk) and tesk::tesk.
cmake -S "$consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_EXE_LINKER_FLAGS="$linkflags" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
check "$work/cmake-build/app" "find_package build"

# pkg-config.
if command -v pkg-config >/dev/null 2>&1; then
  flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs tesk)
  # shellcheck disable=SC2086  # the flags are words
  "$cxx" -std=c++17 "$consumer/app.cpp" -o "$work/app-pc" $flags $linkflags
  check "$work/app-pc" "pkg-config build"
else
  echo "pkg-config not found (Debian package pkg-config): the pkg-config build was not checked" >&2
  exit 77
fi
