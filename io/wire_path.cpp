/*
 * Turns an environment variable into a PathChoice by exact, case-sensitive comparison, so "Model"
 * gives bySize just as unset does.
 */
#include "wire_path.h"

#include <cstdlib>
#include <cstring>

PathChoice pathChoiceFromEnvironment() {
  const char* const setting = std::getenv("WIREVIEWER_LOAD_PATH");
  if (setting == nullptr) return PathChoice::bySize;
  if (std::strcmp(setting, "model") == 0) return PathChoice::model;
  if (std::strcmp(setting, "store") == 0) return PathChoice::store;
  return PathChoice::bySize;
}
