// The one session of the benchmark program, for benchmarks of stores that
// need the engine's host (scratch folder, page pool). Made on first use; it
// also starts libvips and holds it to one thread with no operation cache, so
// that the stores and libvips are timed alike.
#pragma once

class SESSION;

SESSION& benchSession();
