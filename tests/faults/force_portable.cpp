// The switch to the portable compression, for the C harness built on the
// library's test build.
#include "context.h"

extern "C" void force_portable_compression() {
    keyedsum_internal::force_portable(true);
}
