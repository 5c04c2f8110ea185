# The shared library's dynamic interface is exactly the five functions of
# keyedsum.h, under the soname that keyedsum(3) names; keyedsum itself,
# linked with the static library, exports the same five.  The static
# library, whose objects end up inside other programs, defines no global name
# but these five and those in its own namespace, so that none can meet a
# program's own function of the same name.
. "$(dirname "$0")/common.sh"

command -v nm >/dev/null && command -v readelf >/dev/null && command -v c++filt >/dev/null ||
    skip "nm, readelf or c++filt is not installed"

interface="_ruvo_keyedsum_file _ruvo_keyedsum_finalize _ruvo_keyedsum_new _ruvo_keyedsum_release _ruvo_keyedsum_update"
exported() { nm -D --defined-only "$1" | awk '{ print $NF }' | LC_ALL=C sort | tr '\n' ' '; }

expect_eq "symbols of ${LIBKEYEDSUM##*/}" "$interface " "$(exported "$LIBKEYEDSUM")"
for fn in $interface; do
    nm -D --defined-only "$KEYEDSUM" | grep -q " T $fn\$" || fail "keyedsum does not export $fn"
done

# Every defined global symbol of the archive, as "member name".  Instrumented
# builds add names of the instrumentation's own (ASan's __odr_asan.NAME next
# to NAME, Clang's type information of function types for
# -fsanitize=function, which is the same in every program); they are judged
# by the name they stand for, or let pass.
archive_globals() {
    nm -g --defined-only -A -P "$1" | awk '{ sub(/:$/, "", $1); print $1, $2 }' |
        sed 's/ __odr_asan\./ /' | grep -v ' _ZT[IS]F'
}
functions=0
while read -r member name; do
    case " $interface " in *" $name "*)
        functions=$((functions + 1))
        continue
        ;;
    esac
    readable=$(c++filt "$name")
    [[ $readable =~ ^([a-z ]+" for ")?keyedsum_internal:: ]] ||
        fail "${LIBKEYEDSUM_STATIC##*/} defines $readable (${member##*/})"
done < <(archive_globals "$LIBKEYEDSUM_STATIC")
expect_eq "interface functions in ${LIBKEYEDSUM_STATIC##*/}" 5 "$functions"

soname=$(readelf -dW "$LIBKEYEDSUM" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
expect_eq "soname" "libkeyedsum.so.${PROJECT_VERSION%%.*}" "$soname"
grep -q "${soname//./\\.}" "$SOURCE_DIR/man/keyedsum.3" || fail "keyedsum.3 does not name $soname"

finish
