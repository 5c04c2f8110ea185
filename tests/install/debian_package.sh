# The three packages that cpack -G DEB makes with the package preset: their
# control fields and dependencies, exactly the files each should hold, the
# programs and the library stripped and hardened, the manual pages gzipped as
# gzip -9n makes them, and a pkg-config file that works where it lies.
. "$(dirname "$0")/common.sh"

need_packages
command -v readelf >/dev/null || skip "readelf is not installed"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$PACKAGE_DIR/build/CMakeCache.txt")
v=$PROJECT_VERSION

# name|Section|Depends
while IFS='|' read -r name section depends; do
    deb=$(deb_of "$name")
    field() { dpkg-deb -f "$deb" "$1"; }
    expect_eq "$name: Package" "$name" "$(field Package)"
    expect_eq "$name: Version" "$v" "$(field Version)"
    expect_eq "$name: Section" "$section" "$(field Section)"
    expect_eq "$name: Maintainer" "the Tarnwick authors <bugs@tarnwick.example.org>" "$(field Maintainer)"
    [ -n "$(field Architecture)" ] || fail "$name: no Architecture field"
    # dpkg-shlibdeps gives a lower bound for libc6, which depends on the
    # C library the packages were built against.
    got=$(field Depends | sed 's/libc6 (>= [0-9.]*)/libc6 (>= ...)/')
    expect_eq "$name: Depends" "$depends" "$got"
done <<END
tarnwick|utils|libc6 (>= ...)
libkeyedsum1|libs|libc6 (>= ...)
libkeyedsum-dev|libdevel|libkeyedsum1 (= $v)
END
synopses=$(for name in $package_names; do dpkg-deb -f "$(deb_of "$name")" Description | head -n 1; done)
expect_eq "distinct synopses" 3 "$(sort -u <<<"$synopses" | wc -l)"
case $(dpkg-deb -f "$(deb_of tarnwick)" Description) in
*parenscan*keyedsum*) ;;
*) fail "tarnwick: Description does not present both programs" ;;
esac

# Every file and link of each package, and nothing else.
contents() { dpkg-deb -c "$(deb_of "$1")" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort; }
L=usr/$libdir
expect_contents() {
    local want
    want=$(sort)
    [ "$want" = "$(contents "$1")" ] || {
        diff <(echo "$want") <(contents "$1") | sed "s|^|$1: |" >&2
        fail "$1: the files are not the expected ones (< expected, > in the package)"
    }
}
expect_contents tarnwick <<END
usr/bin/keyedsum
usr/bin/parenscan
usr/share/bash-completion/completions/keyedsum
usr/share/bash-completion/completions/parenscan
usr/share/doc/tarnwick/README.md
usr/share/doc/tarnwick/changelog.gz
usr/share/doc/tarnwick/copyright
usr/share/fish/vendor_completions.d/keyedsum.fish
usr/share/fish/vendor_completions.d/parenscan.fish
usr/share/man/man1/keyedsum.1.gz
usr/share/man/man1/parenscan.1.gz
usr/share/zsh/vendor-completions/_keyedsum
usr/share/zsh/vendor-completions/_parenscan
END
expect_contents libkeyedsum1 <<END
$L/libkeyedsum.so.1
$L/libkeyedsum.so.$v
usr/share/doc/libkeyedsum1/changelog.gz
usr/share/doc/libkeyedsum1/copyright
END
expect_contents libkeyedsum-dev <<END
usr/include/keyedsum.h
$L/cmake/keyedsum/keyedsumConfig.cmake
$L/cmake/keyedsum/keyedsumConfigVersion.cmake
$L/cmake/keyedsum/keyedsumSharedTargets-release.cmake
$L/cmake/keyedsum/keyedsumSharedTargets.cmake
$L/cmake/keyedsum/keyedsumTargets-release.cmake
$L/cmake/keyedsum/keyedsumTargets.cmake
$L/libkeyedsum.a
$L/libkeyedsum.so
$L/pkgconfig/keyedsum.pc
usr/share/doc/libkeyedsum-dev/changelog.gz
usr/share/doc/libkeyedsum-dev/copyright
usr/share/man/man3/_ruvo_keyedsum_file.3.gz
usr/share/man/man3/_ruvo_keyedsum_finalize.3.gz
usr/share/man/man3/_ruvo_keyedsum_new.3.gz
usr/share/man/man3/_ruvo_keyedsum_release.3.gz
usr/share/man/man3/_ruvo_keyedsum_update.3.gz
usr/share/man/man3/keyedsum.3.gz
END

root=$scratch/root
mkdir "$root" || exit 1
for name in $package_names; do
    dpkg-deb -x "$(deb_of "$name")" "$root" || fail "dpkg-deb -x $name"
done
grep -q 'rwxr-xr-x .* \./usr/bin/parenscan$' <(dpkg-deb -c "$(deb_of tarnwick)") ||
    fail "/usr/bin/parenscan is not mode 755"

# Stripped, position-independent, read-only relocations bound at start-up,
# and, for the programs, the stack protector and fortified calls in use.
for f in usr/bin/parenscan usr/bin/keyedsum "$L/libkeyedsum.so.$v"; do
    readelf -SW "$root/$f" | grep -q ' \.symtab ' && fail "/$f is not stripped"
    readelf -lW "$root/$f" | grep -q GNU_RELRO || fail "/$f has no RELRO segment"
    readelf -dW "$root/$f" | grep -q 'FLAGS.*\bNOW\b' || fail "/$f is not linked with -z now"
done
for f in usr/bin/parenscan usr/bin/keyedsum; do
    readelf -dW "$root/$f" | grep -q 'FLAGS_1.*\bPIE\b' || fail "/$f is not a PIE"
    syms=$(readelf --dyn-syms -W "$root/$f")
    grep -q ' __stack_chk_fail\b' <<<"$syms" || fail "/$f is built without the stack protector"
    grep -Eq ' __[a-z_]+_chk\b' <<<"$(grep -v __stack_chk_fail <<<"$syms")" ||
        fail "/$f calls no fortified function"
done

# The manual pages, the changelog and the copyright.
for f in $(cd "$root" && find usr/share/man usr/share/doc -name '*.gz'); do
    gzip -t "$root/$f" || fail "/$f is not a valid gzip file"
    # gzip -9n: no time stamp (bytes 4 to 7), no file name (flag 8), and
    # the flag for the best compression (2) in byte 8.
    expect_eq "/$f: gzip header" "1f8b08000000000002" "$(od -An -tx1 -N9 "$root/$f" | tr -d ' \n')"
done
gzip -dc "$root/usr/share/man/man1/parenscan.1.gz" | cmp - "$SOURCE_DIR/man/parenscan.1" ||
    fail "parenscan.1.gz does not hold man/parenscan.1"
expect_eq "first line of the changelog" "tarnwick ($v) unstable; urgency=medium" \
    "$(gzip -dc "$root/usr/share/doc/tarnwick/changelog.gz" | head -n 1)"
for name in $package_names; do
    expect_eq "$name: copyright format" \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
        "$(head -n 1 "$root/usr/share/doc/$name/copyright")"
done
grep -q '^License: Expat$' "$root/usr/share/doc/tarnwick/copyright" || fail "copyright: no Expat licence"
grep -q '^ Permission is hereby granted' "$root/usr/share/doc/tarnwick/copyright" ||
    fail "copyright does not quote the licence"

# The library package: the shlibs entry that dpkg-shlibdeps reads for the
# programs that link it, and the ldconfig trigger instead of scripts.
dpkg-deb -e "$(deb_of libkeyedsum1)" "$scratch/control" || fail "dpkg-deb -e libkeyedsum1"
expect_eq "libkeyedsum1: shlibs" "libkeyedsum 1 libkeyedsum1 (>= $v)" "$(cat "$scratch/control/shlibs")"
expect_eq "libkeyedsum1: triggers" "activate-noawait ldconfig" "$(cat "$scratch/control/triggers")"
for script in preinst postinst prerm postrm; do
    [ ! -e "$scratch/control/$script" ] || fail "libkeyedsum1 has a $script script"
done

# keyedsum.pc names the unpacked tree, wherever it is.
if command -v pkg-config >/dev/null; then
    export PKG_CONFIG_PATH=$root/$L/pkgconfig
    unset PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR
    dir=$(pkg-config --variable=includedir keyedsum)
    [ -f "$dir/keyedsum.h" ] || fail "includedir of the packaged keyedsum.pc holds no keyedsum.h: $dir"
fi

finish
