# The shared library's dynamic interface is exactly the five functions of
# keyedsum.h, under the soname that keyedsum(3) names; keyedsum itself,
# linked with the static library, exports the same five.
. "$(dirname "$0")/common.sh"

command -v nm >/dev/null && command -v readelf >/dev/null || skip "nm or readelf is not installed"

interface="_ruvo_keyedsum_file _ruvo_keyedsum_finalize _ruvo_keyedsum_new _ruvo_keyedsum_release _ruvo_keyedsum_update"
exported() { nm -D --defined-only "$1" | awk '{ print $NF }' | LC_ALL=C sort | tr '\n' ' '; }

expect_eq "symbols of ${LIBKEYEDSUM##*/}" "$interface " "$(exported "$LIBKEYEDSUM")"
for fn in $interface; do
    nm -D --defined-only "$KEYEDSUM" | grep -q " T $fn\$" || fail "keyedsum does not export $fn"
done

soname=$(readelf -dW "$LIBKEYEDSUM" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
expect_eq "soname" "libkeyedsum.so.${PROJECT_VERSION%%.*}" "$soname"
grep -q "${soname//./\\.}" "$SOURCE_DIR/man/keyedsum.3" || fail "keyedsum.3 does not name $soname"

finish
