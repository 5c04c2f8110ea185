# Builds the three Debian packages with the package preset, for the tests
# that inspect them (install.package.debian_package, install.package.lintian,
# install.package.reproducible).  Without the Debian tools there is nothing
# to build, and those tests skip.
. "$(dirname "$0")/common.sh"

command -v dpkg-deb >/dev/null || {
    echo "dpkg-deb is not installed: no packages"
    exit 0
}
build_packages "$PACKAGE_DIR" || {
    fail "building the packages"
    finish
}
ls "$PACKAGE_DIR/debs"/*.deb
finish
