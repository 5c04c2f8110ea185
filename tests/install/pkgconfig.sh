# The installed keyedsum.pc names the installed header and library: a C
# program compiled with nothing but its flags links and computes the right
# digests.
. "$(dirname "$0")/common.sh"

command -v pkg-config >/dev/null || skip "pkg-config is not installed"

prefix=$scratch/prefix
install_into "$prefix"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
unset PKG_CONFIG_LIBDIR

expect_eq "pkg-config --modversion" "$PROJECT_VERSION" "$(pkg-config --modversion keyedsum)"
flags=$(pkg-config --cflags --libs keyedsum) || fail "pkg-config --cflags --libs keyedsum"
case $flags in
*"-I$prefix/include"*) ;;
*) fail "pkg-config flags do not name $prefix/include: $flags" ;;
esac

# Word splitting of the flags is intended, as in any makefile.
# shellcheck disable=SC2086
if "$CC" -std=c99 $CONSUMER_FLAGS -o "$scratch/hmac_hex" \
    "$SOURCE_DIR/examples/consumer/hmac_hex.c" $flags 2>"$scratch/cc.log"; then
    check_digests "$scratch/hmac_hex"
else
    cat "$scratch/cc.log" >&2
    fail "compiling a C program with \$(pkg-config --cflags --libs keyedsum)"
fi

finish
