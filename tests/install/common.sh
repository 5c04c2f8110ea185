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
