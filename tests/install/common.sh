# Shared by the install tests: a private scratch directory, failure reporting
# and installing the build tree into a temporary prefix.

set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    exit 0
}
skip() {
    echo "SKIP: $*"
    exit 77
}

# install_into DIR: cmake --install of the build tree with DIR as prefix.
install_into() {
    "$CMAKE" --install "$BUILD_DIR" --config "$BUILD_CONFIG" --prefix "$1" >"$scratch/install.log" 2>&1 || {
        cat "$scratch/install.log" >&2
        echo "FAIL: cmake --install into $1" >&2
        exit 1
    }
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
    [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

# Known answers for examples/consumer/hmac_hex.c (Python's hmac/hashlib):
# RFC 4231 test case 2, plain SHA-256 of "abc" (FIPS 180-4), and the empty key.
known_digests() {
    cat <<'END'
what do ya want for nothing?|Jefe|5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843
abc||ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
abc|-|fd7adb152c05ef80dccf50a1fa4c05d5a3ec6da95575fc312ae7c5d091836351
END
}

# check_digests PROGRAM: runs it over known_digests.  An empty key field means
# no key argument (plain SHA-256); "-" means an empty key argument.
check_digests() {
    local message key want got
    while IFS='|' read -r message key want; do
        case $key in
        '') got=$("$1" "$message") ;;
        -) got=$("$1" "$message" '') ;;
        *) got=$("$1" "$message" "$key") ;;
        esac || fail "$1 '$message' exited with status $?"
        expect_eq "digest of '$message' under '$key'" "$want" "$got"
    done < <(known_digests)
}

# links_shared_library PROGRAM: whether PROGRAM needs libkeyedsum.so.1 at run
# time (1) or carries the static library in itself (0).
links_shared_library() {
    if readelf -d "$1" | grep -q 'NEEDED.*\[libkeyedsum\.so\.1\]'; then echo 1; else echo 0; fi
}

# check_consumer PROGRAM SHARED: PROGRAM links the library as SHARED (1 or 0)
# says, and computes the known digests.
check_consumer() {
    expect_eq "$1 needs libkeyedsum.so.1" "$2" "$(links_shared_library "$1")"
    check_digests "$1"
}

# The Debian packages as the package preset makes them, built once by
# package_build.sh into PACKAGE_DIR for the tests that inspect them, with a
# fixed SOURCE_DATE_EPOCH (the release date of the changelog) so that a
# second build must give the same bytes.
export SOURCE_DATE_EPOCH=1797768000
package_names="tarnwick libkeyedsum1 libkeyedsum-dev"

# build_packages DIR: configure with the package preset, build and run cpack;
# the .deb files land in DIR/debs.  The compilers are the system's default
# ones, as for anyone who runs the package workflow, whatever this build
# tree was configured with.  The preset builds with Ninja, so this tree's
# make program is handed on only when it is Ninja's too.
build_packages() {
    local dir=$1 ninja=""
    [ "${CMAKE_GENERATOR:-}" = Ninja ] && ninja=${CMAKE_MAKE_PROGRAM:-}
    rm -rf "$dir" && mkdir -p "$dir" || return 1
    {
        env -u CC -u CXX "$CMAKE" --preset package -S "$SOURCE_DIR" -B "$dir/build" \
            ${ninja:+-DCMAKE_MAKE_PROGRAM="$ninja"} &&
            "$CMAKE" --build "$dir/build" &&
            (cd "$dir/build" && "$CPACK" -G DEB -B "$dir/debs")
    } >"$dir/build.log" 2>&1 || {
        cat "$dir/build.log" >&2
        return 1
    }
}

# need_packages: skips unless the Debian tools are here; then every .deb that
# package_build.sh made must be there.
need_packages() {
    command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
    local name
    for name in $package_names; do
        [ -f "$(deb_of "$name")" ] || {
            fail "no ${name}_${PROJECT_VERSION}_*.deb in $PACKAGE_DIR/debs (see install.package.package_build)"
            finish
        }
    done
}

# deb_of NAME [DIR]: the package file of NAME.
deb_of() {
    local f
    for f in "${2:-$PACKAGE_DIR}"/debs/"$1"_"$PROJECT_VERSION"_*.deb; do
        echo "$f"
        return
    done
}

# manual_options PAGE: the long options named in the OPTIONS section of a
# manual page source, one a line.
manual_options() {
    sed -n '/^\.SH OPTIONS/,/^\.SH /{s/\\-/-/g;p}' "$1" | grep -o -- '--[a-z][a-z0-9-]*' |
        LC_ALL=C sort -u
}
