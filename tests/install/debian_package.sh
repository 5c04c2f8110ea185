# cpack -G DEB makes a tarnwick package with the right control fields and
# every installed file under /usr.
. "$(dirname "$0")/common.sh"

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"

"$CPACK" --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -C "$BUILD_CONFIG" -B "$scratch" \
    >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    fail "cpack -G DEB"
    finish
}
deb=$(ls "$scratch"/tarnwick_"$PROJECT_VERSION"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || {
    ls "$scratch" >&2
    fail "no tarnwick_${PROJECT_VERSION}_*.deb made"
    finish
}

field() { dpkg-deb -f "$deb" "$1"; }
expect_eq Package tarnwick "$(field Package)"
expect_eq Version "$PROJECT_VERSION" "$(field Version)"
expect_eq Section utils "$(field Section)"
expect_eq Maintainer "the Tarnwick authors <bugs@tarnwick.example.org>" "$(field Maintainer)"
[ -n "$(field Architecture)" ] || fail "no Architecture field"
case $(field Description) in
*parenscan*keyedsum*) ;;
*) fail "Description does not present both programs: $(field Description)" ;;
esac
dpkg-deb -I "$deb" >"$scratch/info" || fail "dpkg-deb -I"

dpkg-deb -c "$deb" >"$scratch/contents" || fail "dpkg-deb -c"
for f in usr/bin/parenscan usr/bin/keyedsum usr/include/keyedsum.h \
    'usr/lib/.*libkeyedsum\.a' 'usr/lib/.*pkgconfig/keyedsum\.pc' \
    'usr/lib/.*cmake/keyedsum/keyedsumConfig\.cmake' \
    'usr/lib/.*cmake/keyedsum/keyedsumConfigVersion\.cmake' \
    usr/share/man/man1/parenscan.1 usr/share/man/man1/keyedsum.1 usr/share/man/man3/keyedsum.3 \
    usr/share/bash-completion/completions/parenscan \
    usr/share/bash-completion/completions/keyedsum \
    usr/share/zsh/vendor-completions/_keyedsum usr/share/fish/vendor_completions.d/keyedsum.fish; do
    grep -q " \./$f\$" "$scratch/contents" || fail "not in the package: /$f"
done
grep -q 'rwxr-xr-x .* \./usr/bin/parenscan$' "$scratch/contents" ||
    fail "/usr/bin/parenscan is not mode 755"

# The pkg-config file of the package points at /usr, not at a build or
# staging directory.
mkdir "$scratch/unpacked" && dpkg-deb -x "$deb" "$scratch/unpacked" || fail "dpkg-deb -x"
pc=$(find "$scratch/unpacked" -name keyedsum.pc | head -n 1)
expect_eq "prefix in keyedsum.pc" "prefix=/usr" "$(grep '^prefix=' "$pc")"

finish
