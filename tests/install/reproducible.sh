# Two builds of the packages from the same tree, in different directories and
# at different times but with the same SOURCE_DATE_EPOCH, give the same bytes.
. "$(dirname "$0")/common.sh"

need_packages
build_packages "$scratch/again" || {
    fail "building the packages a second time"
    finish
}
for name in $package_names; do
    first=$(deb_of "$name")
    second=$(deb_of "$name" "$scratch/again")
    cmp "$first" "$second" >/dev/null || fail "${first##*/} differs between two builds"
done

finish
