#include "framework/file_inside.h"

#include <cstdlib>

namespace game {

namespace {

// The path with every link and "." or ".." part resolved; false when it
// names nothing.
bool FileInsideReal(const std::string& path, std::string* out) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  *out = real;
  std::free(real);
  return true;
}

}  // namespace

Placement ResolveInside(const std::string& folder, const std::string& path, std::string* resolved) {
  std::string file, root;
  if (!FileInsideReal(path, &file)) return Placement::Missing;
  if (!FileInsideReal(folder, &root)) return Placement::Outside;
  if (root.back() != '/') root += '/';
  if (file.size() <= root.size() || file.compare(0, root.size(), root) != 0) return Placement::Outside;
  if (resolved != nullptr) *resolved = file;
  return Placement::Inside;
}

}  // namespace game
