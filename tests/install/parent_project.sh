# A parent project that takes the source tree with add_subdirectory or with
# FetchContent gets keyedsum::digest and keyedsum::digest_static, and nothing
# else of ours: no tests, no install rules, no CPack, no build type forced
# on it, no private header on its include path, and nothing but the
# libraries it links is built unless asked for.
. "$(dirname "$0")/common.sh"

# how|extra cmake arguments|whether keyedsum::digest is the shared library
while IFS='|' read -r how args shared; do
    dir=$scratch/$how
    mkdir -p "$dir" && cp "$SOURCE_DIR/examples/consumer/hmac_hex.c" "$dir/" || exit 1
    cat >"$dir/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES C)
include(CTest)
if("$how" STREQUAL "fetchcontent")
  include(FetchContent)
  FetchContent_Declare(tarnwick SOURCE_DIR "$SOURCE_DIR")
  FetchContent_MakeAvailable(tarnwick)
else()
  add_subdirectory("$SOURCE_DIR" tarnwick)
endif()
add_executable(hmac_hex hmac_hex.c)
target_link_libraries(hmac_hex PRIVATE keyedsum::digest)
add_executable(hmac_hex_static hmac_hex.c)
target_link_libraries(hmac_hex_static PRIVATE keyedsum::digest_static)
install(TARGETS hmac_hex hmac_hex_static)
add_executable(private_header EXCLUDE_FROM_ALL private_header.c)
target_link_libraries(private_header PRIVATE keyedsum::digest)
END
    printf '#if __has_include("context.h")\n#error private header reachable\n#endif\nint main(void) { return 0; }\n' \
        >"$dir/private_header.c"
    # shellcheck disable=SC2086
    if ! "$CMAKE" -S "$dir" -B "$dir/build" -G "$CMAKE_GENERATOR" \
        ${CMAKE_MAKE_PROGRAM:+-DCMAKE_MAKE_PROGRAM="$CMAKE_MAKE_PROGRAM"} \
        -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" $args >"$dir/log" 2>&1 ||
        ! "$CMAKE" --build "$dir/build" >>"$dir/log" 2>&1; then
        cat "$dir/log" >&2
        fail "$how: building the parent project"
        continue
    fi
    check_consumer "$dir/build/hmac_hex" "$shared"
    check_consumer "$dir/build/hmac_hex_static" 0

    expect_eq "$how: build type" "" "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/build/CMakeCache.txt")"
    expect_eq "$how: tests" "Total Tests: 0" "$(cd "$dir/build" && "$CTEST" -N | grep '^Total Tests:')"
    if ! "$CMAKE" --build "$dir/build" --target private_header >"$dir/private.log" 2>&1; then
        if grep -q 'private header reachable' "$dir/private.log"; then
            fail "$how: the library's private context.h is on the consumer's include path"
        else
            cat "$dir/private.log" >&2
            fail "$how: private_header failed for another reason"
        fi
    fi
    [ ! -e "$dir/build/CPackConfig.cmake" ] || fail "$how: CPack is set up in the parent"
    [ -z "$(find "$dir/build" -type f \( -name parenscan -o -name keyedsum -o -name 'libparenscan*' \))" ] ||
        fail "$how: the programs were built though nothing asked for them"
    "$CMAKE" --install "$dir/build" --prefix "$dir/prefix" >>"$dir/log" 2>&1 || fail "$how: install"
    expect_eq "$how: installed files" "bin/hmac_hex bin/hmac_hex_static " \
        "$(cd "$dir/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')"
done <<END
add_subdirectory||0
fetchcontent|-DBUILD_SHARED_LIBS=ON|1
END

finish
