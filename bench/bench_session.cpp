#include "bench_session.h"

#include <vips/vips.h>

#include <cstdlib>

#include "engine/foundation/core/engine_threads.h"
#include "engine/model/session/session.h"

SESSION& benchSession() {
    static SESSION* s = [] {
        auto* made = new SESSION;
        if (VIPS_INIT("glimmora_bench")) std::abort();
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        // One thread on our side too: the benchmarks that compare every
        // core pin both sides themselves and come back to one.
        ENGINE_THREADS::setThreadCount(1);
        // The session's end removes its scratch folder and the pictures
        // the benchmarks saved in it (hundreds of megabytes a run).
        std::atexit([] { delete s; });
        return made;
    }();
    return *s;
}
