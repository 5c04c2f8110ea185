# cmake --install lays out the expected tree, the installed programs run, and
# a stand-alone CMake project finds both libraries with find_package and gets
# the right digests from each.
. "$(dirname "$0")/common.sh"

prefix=$scratch/prefix
install_into "$prefix"

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
for f in bin/parenscan bin/keyedsum include/keyedsum.h \
    "$libdir/libkeyedsum.a" "$libdir/libkeyedsum.so.$PROJECT_VERSION" \
    "$libdir/pkgconfig/keyedsum.pc" \
    "$libdir/cmake/keyedsum/keyedsumConfig.cmake" \
    "$libdir/cmake/keyedsum/keyedsumConfigVersion.cmake" \
    "$libdir/cmake/keyedsum/keyedsumTargets.cmake" \
    "$libdir/cmake/keyedsum/keyedsumSharedTargets.cmake" \
    share/man/man1/parenscan.1 share/man/man1/keyedsum.1 share/man/man3/keyedsum.3 \
    share/man/man3/_ruvo_keyedsum_new.3 share/man/man3/_ruvo_keyedsum_file.3 \
    share/bash-completion/completions/parenscan share/bash-completion/completions/keyedsum \
    share/zsh/site-functions/_parenscan share/zsh/site-functions/_keyedsum \
    share/fish/vendor_completions.d/parenscan.fish share/fish/vendor_completions.d/keyedsum.fish \
    share/doc/tarnwick/LICENSE share/doc/tarnwick/README.md; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# The packages' own files stay out of a plain install.
for f in share/doc/tarnwick/copyright share/doc/tarnwick/changelog.gz share/man/man1/parenscan.1.gz; do
    [ ! -e "$prefix/$f" ] || fail "installed, though only the packages carry it: $f"
done
expect_eq "libkeyedsum.so.1" "libkeyedsum.so.$PROJECT_VERSION" "$(readlink "$prefix/$libdir/libkeyedsum.so.1")"
expect_eq "libkeyedsum.so" "libkeyedsum.so.1" "$(readlink "$prefix/$libdir/libkeyedsum.so")"
# Only the public header: the library's private ones stay in the source tree.
expect_eq "installed headers" "keyedsum.h" "$(ls "$prefix/include")"
for f in bin/parenscan bin/keyedsum; do
    [ -x "$prefix/$f" ] || fail "not executable: $f"
done

expect_eq "parenscan --version" "parenscan (Tarnwick) $PROJECT_VERSION" \
    "$("$prefix/bin/parenscan" --version | head -n 1)"
expect_eq "keyedsum --version" "keyedsum (Tarnwick) $PROJECT_VERSION" \
    "$("$prefix/bin/keyedsum" --version | head -n 1)"

# The consumer is configured against the prefix only: nothing of the source
# or build tree may leak into it.
configure_consumer() { # BUILD_DIR [extra cmake args]
    local dir=$1
    shift
    "$CMAKE" -S "$SOURCE_DIR/examples/consumer" -B "$dir" -G "$CMAKE_GENERATOR" \
        ${CMAKE_MAKE_PROGRAM:+-DCMAKE_MAKE_PROGRAM="$CMAKE_MAKE_PROGRAM"} \
        -DCMAKE_C_COMPILER="$CC" -DCMAKE_C_FLAGS="$CONSUMER_FLAGS" \
        -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$dir.log" 2>&1
}

# build_consumer DIR: examples/consumer against the prefix as it stands.
build_consumer() {
    if ! configure_consumer "$1"; then
        cat "$1.log" >&2
        fail "configuring examples/consumer against the installed package"
    elif ! "$CMAKE" --build "$1" >>"$1.log" 2>&1; then
        cat "$1.log" >&2
        fail "building examples/consumer against the installed package"
    else
        return 0
    fi
    return 1
}

# keyedsum::digest is the shared library (found at run time through the
# build tree's RPATH), keyedsum::digest_static the static one.
if build_consumer "$scratch/consumer"; then
    check_consumer "$scratch/consumer/hmac_hex" 1
    check_consumer "$scratch/consumer/hmac_hex_static" 0
fi
# Without the shared library's CMake file, as where only the static library
# is installed, keyedsum::digest stands for the static one.
rm "$prefix/$libdir/cmake/keyedsum"/keyedsumSharedTargets*.cmake
if build_consumer "$scratch/consumer-static"; then
    check_consumer "$scratch/consumer-static/hmac_hex" 0
fi

# The version file: 1 and 1.5 are satisfied by this release; 1.6, 2 and an
# older major version (whose interface may have differed) are not.
mkdir "$scratch/probe"
for want in 1.5.2:yes 1:yes 1.6:no 2:no 0.9:no; do
    cat >"$scratch/probe/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.16)
project(probe LANGUAGES NONE)
find_package(keyedsum ${want%%:*} CONFIG QUIET)
if(NOT keyedsum_FOUND OR NOT TARGET keyedsum::digest)
  message(FATAL_ERROR "not found")
endif()
END
    rm -rf "$scratch/probe/build"
    if "$CMAKE" -S "$scratch/probe" -B "$scratch/probe/build" -DCMAKE_PREFIX_PATH="$prefix" \
        >/dev/null 2>&1; then got=yes; else got=no; fi
    expect_eq "find_package(keyedsum ${want%%:*})" "${want##*:}" "$got"
done

finish
