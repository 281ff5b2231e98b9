#pragma once

#include <memory>

#include "curve_store.h"

// A compact store made by a reader, and where its points are.
struct ReadStore {
  std::shared_ptr<const CurveStore> store;  // null when the memory for its points was refused
  bool mapped = false;                      // the points are the file's own mapped pages
};
