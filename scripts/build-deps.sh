#!/usr/bin/env bash
# Cross-builds the C/C++ dependencies for Windows (i686, and x86_64 for the
# test build) from Debian's source packages into a cache, and builds the
# image libraries natively for the fuzz targets. A package is rebuilt
# only when its source version (or that of a package it links) changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${ORVO_DEPS_CACHE:-/var/cache/orvo-deps}
toolchain=$here/../cmake/toolchain-mingw.cmake
mkdir -p "$cache/src" "$cache/build"

version_of() {  # newest source version apt knows for a package
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# Unpacks the source of a package once and prints its folder. A security
# update's source can be missing: then the main suite's version is taken.
fetch() {
  local pkg=$1 ver=$2 dir=$cache/src/$1-$2
  if [ ! -d "$dir" ]; then
    local tmp; tmp=$(mktemp -d "$cache/src/dl.XXXX")
    ( cd "$tmp"
      apt-get source -q --download-only "$pkg=$ver" >/dev/null 2>&1 \
        || apt-get source -q --download-only "$pkg/bookworm" >/dev/null
      dpkg-source --no-check -x ./*.dsc unpacked >/dev/null )
    mv "$tmp/unpacked" "$dir"
    rm -rf "$tmp"
  fi
  echo "$dir"
}

arch= prefix= mingw=
stamp_ok() { [ -f "$cache/$arch-$1.stamp" ] && [ "$(cat "$cache/$arch-$1.stamp")" = "$2" ]; }
stamp() { echo "$2" > "$cache/$arch-$1.stamp"; }

# The native tree's fuzz targets call libpng, libtiff and giflib: those are
# built natively too, with the flags of the native tree (cmake/Orvo.cmake:
# its sanitizers and libFuzzer's coverage instrumentation), so that a
# target sees their branches as well as the kit's.
native_flags="-O2 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"

cmake_build() {  # source dir, name, extra cmake args...
  local srcdir=$1 name=$arch-$2; shift 2
  local target=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORVO_ARCH="$arch" -DCMAKE_FIND_ROOT_PATH="$mingw;$prefix")
  if [ "$arch" = native ]; then
    target=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$native_flags"
            -DCMAKE_CXX_FLAGS="$native_flags" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  fi
  rm -rf "$cache/build/$name"
  if ! { cmake -S "$srcdir" -B "$cache/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          "${target[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" &&
        cmake --build "$cache/build/$name" && cmake --install "$cache/build/$name"; } \
        >"$cache/build/$name.log" 2>&1; then
    tail -n 30 "$cache/build/$name.log"; echo "deps: $name failed" >&2; exit 1
  fi
}

# A static library of the named C files of a source folder, compiled with
# the architecture's C compiler (and for native, the native flags).
compile_static() {  # source dir, library, file names without .c
  local d=$1 lib=$2 out=$cache/build/$arch-${2%.a} f; shift 2
  local cc=("$arch-w64-mingw32-gcc-posix" -O2) ar=$arch-w64-mingw32-ar
  # shellcheck disable=SC2206 # the flags are words
  [ "$arch" = native ] && cc=(clang $native_flags) ar=ar
  rm -rf "$out"; mkdir -p "$out"
  for f in "$@"; do
    [ -f "$d/$f.c" ] && "${cc[@]}" -c "$d/$f.c" -I"$d" -o "$out/$f.o"
  done
  rm -f "$prefix/lib/$lib"
  "$ar" rcs "$prefix/lib/$lib" "$out"/*.o
}

# One architecture: i686 and x86_64 for Windows (with GoogleTest, against
# MinGW's zlib), or native (with its own zlib, for the fuzz targets).
build_arch() {
  arch=$1 prefix=$cache/$1 mingw=/usr/$1-w64-mingw32
  local zlib=(-DZLIB_LIBRARY="$mingw/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw/include") d
  local tag= ztag= jpeg_dirs=() tiff_flags=()
  mkdir -p "$prefix/lib" "$prefix/include"

  if [ "$arch" = native ]; then
    mingw= tag=" $native_flags"
    local v_zlib; v_zlib=$(version_of zlib)
    if ! stamp_ok zlib "$v_zlib$tag"; then
      echo "deps: native zlib $v_zlib"
      d=$(fetch zlib "$v_zlib")
      # Debian's zlib source cannot configure its CMake build: compiled here.
      compile_static "$d" libz.a adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
        inffast inflate inftrees trees uncompr zutil
      cp "$d/zlib.h" "$d/zconf.h" "$prefix/include/"
      stamp zlib "$v_zlib$tag"
    fi
    zlib=(-DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include")
    ztag=+$v_zlib
    # (libjpeg-turbo takes a relative library folder as relative to the
    # current one.)
    jpeg_dirs=(-DCMAKE_INSTALL_LIBDIR="$prefix/lib")
    # libtiff's LZW decoder loads 64-bit words from any byte address on
    # purpose (where the processor allows it, as i686 and x86_64 do): the
    # sanitizer's alignment check would stop every fuzz run there.
    tiff_flags=(-DCMAKE_C_FLAGS="$native_flags -fno-sanitize=alignment")
  fi

  # libjpeg-turbo's SIMD code (NASM) for Windows: it decodes about twice
  # as fast. The native tree keeps to the C code, which the fuzz targets'
  # coverage instrumentation can see. The stamp carries the recipe, so a
  # cache built with other options is rebuilt.
  local v_jpeg; v_jpeg=$(version_of libjpeg-turbo)
  local jpeg_args=(-DENABLE_SHARED=0 -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0 "${jpeg_dirs[@]}")
  if [ "$arch" = native ]; then
    jpeg_args+=(-DWITH_SIMD=0)
  else
    jpeg_args+=(-DWITH_SIMD=1 -DREQUIRE_SIMD=1 -DCMAKE_ASM_NASM_COMPILER="$(command -v nasm)")
  fi
  local jpeg_tag="$v_jpeg$tag ${jpeg_args[*]}"
  if ! stamp_ok jpeg "$jpeg_tag"; then
    echo "deps: $arch libjpeg-turbo $v_jpeg"
    d=$(fetch libjpeg-turbo "$v_jpeg")
    cmake_build "$d" jpeg "${jpeg_args[@]}"
    stamp jpeg "$jpeg_tag"
  fi

  local v_png; v_png=$(version_of libpng1.6)
  if ! stamp_ok png "$v_png$ztag$tag"; then
    echo "deps: $arch libpng $v_png"
    d=$(fetch libpng1.6 "$v_png")
    cmake_build "$d" png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DPNG_TOOLS=OFF "${zlib[@]}"
    stamp png "$v_png$ztag$tag"
  fi

  # libtiff's LZMA, WebP, ZSTD and JBIG codecs, for the Windows builds (the
  # native tree's fuzz targets keep to the codecs libtiff has without them).
  local codecs=(-Dlzma=OFF -Dwebp=OFF -Dzstd=OFF -Djbig=OFF) ctag=
  if [ "$arch" != native ]; then
    local v_xz; v_xz=$(version_of xz-utils)
    if ! stamp_ok lzma "$v_xz"; then
      echo "deps: $arch liblzma $v_xz"
      d=$(fetch xz-utils "$v_xz")
      cmake_build "$d" lzma -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DHAVE_GETOPT_LONG=OFF
      stamp lzma "$v_xz"
    fi
    local v_webp; v_webp=$(version_of libwebp)
    if ! stamp_ok webp "$v_webp"; then
      echo "deps: $arch libwebp $v_webp"
      d=$(fetch libwebp "$v_webp")
      cmake_build "$d" webp -DBUILD_SHARED_LIBS=OFF -DWEBP_USE_THREAD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF \
        -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
        -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF \
        -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
      stamp webp "$v_webp"
    fi
    local v_zstd; v_zstd=$(version_of libzstd)
    if ! stamp_ok zstd "$v_zstd"; then
      echo "deps: $arch libzstd $v_zstd"
      d=$(fetch libzstd "$v_zstd")
      cmake_build "$d/build/cmake" zstd -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF \
        -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
      stamp zstd "$v_zstd"
    fi
    local v_jbig; v_jbig=$(version_of jbigkit)
    if ! stamp_ok jbig "$v_jbig"; then
      echo "deps: $arch jbigkit $v_jbig"
      d=$(fetch jbigkit "$v_jbig")
      # Its own makefile builds the tools as well: the library's two files here.
      compile_static "$d/libjbig" libjbig.a jbig jbig_ar
      cp "$d/libjbig/jbig.h" "$d/libjbig/jbig_ar.h" "$prefix/include/"
      stamp jbig "$v_jbig"
    fi
    # liblzma linked statically (its header would import it from a DLL).
    codecs=(-Dlzma=ON -Dwebp=ON -Dzstd=ON -Djbig=ON
            -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$prefix/include"
            -DWebP_LIBRARY="$prefix/lib/libwebp.a" -DWebP_INCLUDE_DIR="$prefix/include"
            -DZSTD_LIBRARY="$prefix/lib/libzstd.a" -DZSTD_INCLUDE_DIR="$prefix/include"
            -DJBIG_LIBRARY="$prefix/lib/libjbig.a" -DJBIG_INCLUDE_DIR="$prefix/include" -DCMAKE_C_FLAGS=-DLZMA_API_STATIC)
    ctag="+lzma $v_xz+webp $v_webp+zstd $v_zstd+jbig $v_jbig"
  fi

  local v_tiff; v_tiff=$(version_of tiff)
  local tiff_tag="$v_tiff+$v_jpeg$ztag$tag${tiff_flags[*]:+ aligned}$ctag"
  if ! stamp_ok tiff "$tiff_tag"; then
    echo "deps: $arch libtiff $v_tiff"
    d=$(fetch tiff "$v_tiff")
    cmake_build "$d" tiff -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
      -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Dlerc=OFF \
      -Dlibdeflate=OFF -Dcxx=OFF "${codecs[@]}" "${zlib[@]}" \
      -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$prefix/include" "${tiff_flags[@]}"
    if [ -n "$ctag" ]; then
      # libtiff.a carries the objects of the codec libraries it calls, so
      # that it links on its own, as it did before it had those codecs.
      ( cd "$prefix/lib" &&
        printf 'create libtiff-merged.a\naddlib libtiff.a\naddlib liblzma.a\naddlib libwebp.a\naddlib libzstd.a\naddlib libjbig.a\nsave\nend\n' |
          "$arch-w64-mingw32-ar" -M && "$arch-w64-mingw32-ranlib" libtiff-merged.a && mv libtiff-merged.a libtiff.a )
    fi
    stamp tiff "$tiff_tag"
  fi

  local v_gif; v_gif=$(version_of giflib)
  if ! stamp_ok gif "$v_gif$tag"; then
    echo "deps: $arch giflib $v_gif"
    d=$(fetch giflib "$v_gif")
    compile_static "$d" libgif.a dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray \
      quantize
    cp "$d/gif_lib.h" "$prefix/include/"
    stamp gif "$v_gif$tag"
  fi

  [ "$arch" = native ] && return
  local v_gtest; v_gtest=$(version_of googletest)
  if ! stamp_ok gtest "$v_gtest"; then
    echo "deps: $arch googletest $v_gtest"
    d=$(fetch googletest "$v_gtest")
    cmake_build "$d" gtest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    stamp gtest "$v_gtest"
  fi
}

for a in i686 x86_64 native; do build_arch "$a"; done

# The imaging kit's tests read libpng's PngSuite, libtiff's test images and
# giflib's pictures from the unpacked sources: keep them there even when no
# library needs rebuilding.
for p in libpng1.6 tiff giflib; do fetch "$p" "$(version_of "$p")" >/dev/null; done
echo "deps: ready in $cache"
