#pragma once

#include <cstdint>

// The two forms a loaded wire takes. The model holds every curve's samples (and tubes) and is
// drawn by OpenGL as it always has been; the compact store holds only the input points and is
// drawn from them, its smooth curves evaluated as they are drawn. Sets that fit the model's
// memory and drawing budget take the model; larger ones the store.
enum class WirePath { model, store };

// What a load may take: by size (the default), or one path whatever the size (for tests and
// benchmarks).
enum class PathChoice { bySize, model, store };

// Samples whose plain drawing takes about 100 ms, the frame time of an interactive view:
// bench_draw measures the model's line strips (smoothed and blended, under llvmpipe) at
// 364-408 ns per sample. A model with more samples per frame would lag behind the mouse, so
// by size it takes the compact store. Coupled viewers redraw together and share the budget.
constexpr std::uint64_t kFrameSampleBudget = std::uint64_t{1} << 18;

// The choice WIREVIEWER_LOAD_PATH names for loads that leave it to size: "model" or "store";
// bySize when it is unset or says anything else.
PathChoice pathChoiceFromEnvironment();
