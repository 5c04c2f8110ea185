# The installed keyedsum.pc names the installed header and library: a C
# program compiled with nothing but its flags links the shared library, or
# with --static the static one, and computes the right digests.  The file's
# paths are relative to its own place, so a prefix still works after it has
# been moved.
. "$(dirname "$0")/common.sh"

command -v pkg-config >/dev/null || skip "pkg-config is not installed"

install_into "$scratch/installed"
# Moved after installing: nothing may still point at the first place.
mv "$scratch/installed" "$scratch/prefix"
prefix=$scratch/prefix
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
unset PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR

expect_eq "pkg-config --modversion" "$PROJECT_VERSION" "$(pkg-config --modversion keyedsum)"
for var in prefix includedir libdir; do
    dir=$(pkg-config --variable="$var" keyedsum) || fail "pkg-config --variable=$var keyedsum"
    want=$prefix
    case $var in
    includedir) want=$prefix/include ;;
    libdir) want=$prefix/$libdir ;;
    esac
    expect_eq "$var of keyedsum.pc" "$want" "$(cd "$dir" 2>/dev/null && pwd -P)"
done

# compile NAME [LINKER FLAGS...]: examples/consumer/hmac_hex.c with the
# package's compiler flags, then the given ones.
compile() {
    local name=$1
    shift
    # Word splitting of the flags is intended, as in any makefile.
    # shellcheck disable=SC2046,SC2086
    "$CC" -std=c99 $CONSUMER_FLAGS -o "$scratch/$name" "$SOURCE_DIR/examples/consumer/hmac_hex.c" \
        $(pkg-config --cflags keyedsum) "$@" 2>"$scratch/$name.log" || {
        cat "$scratch/$name.log" >&2
        fail "compiling a C program with $*"
        return 1
    }
}

# shellcheck disable=SC2046
if compile shared $(pkg-config --libs keyedsum); then
    LD_LIBRARY_PATH=$prefix/$libdir check_consumer "$scratch/shared" 1
fi
# The static archive is what the linker takes in static mode; the C library
# stays shared (a fully static program would need -static instead).
# shellcheck disable=SC2046
if compile static -Wl,-Bstatic $(pkg-config --static --libs keyedsum) -Wl,-Bdynamic; then
    check_consumer "$scratch/static" 0
fi

finish
