# Every package passes lintian without an error or a warning.
. "$(dirname "$0")/common.sh"

command -v lintian >/dev/null || skip "lintian is not installed"
need_packages

debs=()
for name in $package_names; do debs+=("$(deb_of "$name")"); done
# lintian complains on standard error when it runs as root, as in CI.
if ! lintian --fail-on error,warning --no-tag-display-limit "${debs[@]}" >"$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log" >&2
    fail "lintian --fail-on error,warning"
fi

finish
