#pragma once

#include <memory>

#include "curve_store.h"
#include "mapped_file.h"

// A compact store made by a reader, and where its points are.
struct ReadStore {
  std::shared_ptr<const CurveStore> store;  // null when the memory for its points was refused
  bool mapped = false;                      // the points are the file's own mapped pages
  std::shared_ptr<MappedFile> file;         // the file mapped, when they are
  // Why the points are a copy when they are not mapped, for the status line ("big-endian
  // data"); null when they are mapped.
  const char* copied = nullptr;
};
