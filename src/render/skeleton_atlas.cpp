// The texture atlas text: pages, each a file name line followed by its
// "key: value" lines, and regions, each a name line followed by its own
// (usually indented) "key: value" lines; a blank line ends a page. Keys the
// runner does not use (format, filter, repeat, index, ...) are skipped.
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "render/skeleton_model.h"

namespace skel {

namespace {

// The result is a view into the caller's text and must not outlive it. Stripping '\r' here lets
// Atlas_Read split on '\n' alone and still take files with "\r\n" line ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Up to `count` comma-separated integers; false when one is not a number
// or lies outside -2^30..2^30.
bool ReadInts(std::string_view value, int32_t* out, int count) {
  // Only the first `count` items are looked at: "1, 2, 3" with a count of 2 gives 1 and 2. When a
  // later item fails, the earlier ones have already been written to `out`.
  for (int i = 0; i < count; ++i) {
    const size_t comma = value.find(',');
    // strtol needs text that ends in a zero byte, which a view does not promise, so the item is
    // copied.
    const std::string item(Trim(value.substr(0, comma)));
    if (item.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long n = std::strtol(item.c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || errno != 0 || n < -(1L << 30) || n > (1L << 30)) return false;
    out[i] = static_cast<int32_t>(n);
    if (i + 1 < count) {
      if (comma == std::string_view::npos) return false;
      value.remove_prefix(comma + 1);
    }
  }
  return true;
}

}  // namespace

Atlas::~Atlas() {
  // The hook may be empty; then the pages are dropped without being handed to anyone.
  if (dispose)
    for (AtlasPage& page : pages) dispose(page);
}

const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
  // The first region wins when names repeat. The pointer goes into the `regions` vector, so it
  // holds only while that vector is not changed; the JSON reader also turns it into an index by
  // subtracting the vector's start.
  for (const AtlasRegion& region : regions)
    if (region.name == name) return &region;
  return nullptr;
}

void AtlasRegion_UpdateUVs(AtlasRegion& region, const AtlasPage& page) {
  // A page of unknown size divides by 1, which avoids a division by zero and leaves the
  // coordinates in pixels.
  const float w = page.width > 0 ? static_cast<float>(page.width) : 1.0f;
  const float h = page.height > 0 ? static_cast<float>(page.height) : 1.0f;
  region.u = static_cast<float>(region.x) / w;
  region.v = static_cast<float>(region.y) / h;
  // A rotated region lies on the page turned a quarter clockwise: its
  // width runs down the page.
  const int32_t across = region.rotate ? region.height : region.width;
  const int32_t down = region.rotate ? region.width : region.height;
  // On a 256x128 page, a region at 64,32 of size 32x16 gets u 0.25..0.375 and v 0.25..0.375.
  // Rotated, it covers 16 across and 32 down, so u ends at 0.3125 and v at 0.5.
  region.u2 = static_cast<float>(region.x + across) / w;
  region.v2 = static_cast<float>(region.y + down) / h;
}

std::unique_ptr<Atlas> Atlas_Read(const char* text, size_t length, const AtlasTextureHook& hook,
                                  const AtlasDisposeHook& dispose, std::string* error) {
  auto atlas = std::make_unique<Atlas>();
  // Set first: a broken text gives back the page textures made before.
  atlas->dispose = dispose;
  std::string_view rest(text, length);
  enum { WANT_PAGE, IN_PAGE, IN_REGION } state = WANT_PAGE;
  int lineNumber = 0;
  auto fail = [&](const char* what) {
    *error = "atlas line " + std::to_string(lineNumber) + ": " + what;
    return nullptr;
  };
  bool pageOpen = false;  // the current page's header still takes keys
  // The hook runs once per page, after its header keys have been read, so it sees the size from
  // the text. A region name, a blank line or the end of the text closes the header; clearing
  // `pageOpen` stops a second call.
  auto closePageHeader = [&]() {
    if (pageOpen && hook) hook(atlas->pages.back());
    pageOpen = false;
  };
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++lineNumber;
    if (line.find('\0') != std::string_view::npos) return fail("holds a zero byte");
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty()) {
      closePageHeader();
      // The next line with text is taken as a page name, even if it holds a colon.
      state = WANT_PAGE;
      continue;
    }
    const size_t colon = trimmed.find(':');
    if (state == WANT_PAGE) {
      AtlasPage page;
      page.name = std::string(trimmed);
      atlas->pages.push_back(std::move(page));
      pageOpen = true;
      state = IN_PAGE;
      continue;
    }
    if (colon == std::string_view::npos) {
      closePageHeader();
      AtlasRegion region;
      region.name = std::string(trimmed);
      // A region name can only be met after a page was added, so this index is never negative.
      region.page = static_cast<int32_t>(atlas->pages.size()) - 1;
      atlas->regions.push_back(std::move(region));
      state = IN_REGION;
      continue;
    }
    const std::string_view key = Trim(trimmed.substr(0, colon));
    const std::string_view value = Trim(trimmed.substr(colon + 1));
    if (state == IN_PAGE) {
      if (key == "size") {
        int32_t size[2];
        if (!ReadInts(value, size, 2) || size[0] < 0 || size[1] < 0) return fail("bad page size");
        atlas->pages.back().width = size[0];
        atlas->pages.back().height = size[1];
      }
      continue;
    }
    AtlasRegion& region = atlas->regions.back();
    int32_t pair[2];
    if (key == "rotate") {
      if (value == "true" || value == "90") region.rotate = true;
      else if (value == "false" || value == "0") region.rotate = false;
      else return fail("bad rotate value");
    } else if (key == "xy" || key == "size" || key == "orig" || key == "offset") {
      if (!ReadInts(value, pair, 2)) return fail("bad number pair");
      if (key == "xy") {
        region.x = pair[0], region.y = pair[1];
      } else if (key == "size") {
        if (pair[0] < 0 || pair[1] < 0) return fail("negative region size");
        region.width = pair[0], region.height = pair[1];
        // "size" stands in for the untrimmed size only while none is set, so an "orig" line counts
        // whether it comes before or after "size".
        if (region.originalWidth == 0 && region.originalHeight == 0)
          region.originalWidth = pair[0], region.originalHeight = pair[1];
      } else if (key == "orig") {
        if (pair[0] < 0 || pair[1] < 0) return fail("negative original size");
        region.originalWidth = pair[0], region.originalHeight = pair[1];
      } else {
        region.offsetX = pair[0], region.offsetY = pair[1];
      }
    } else if (key == "bounds") {
      int32_t b[4];
      if (!ReadInts(value, b, 4) || b[2] < 0 || b[3] < 0) return fail("bad bounds");
      region.x = b[0], region.y = b[1], region.width = b[2], region.height = b[3];
      if (region.originalWidth == 0 && region.originalHeight == 0)
        region.originalWidth = b[2], region.originalHeight = b[3];
    }
  }
  closePageHeader();
  if (atlas->pages.empty()) {
    *error = "atlas has no page";
    return nullptr;
  }
  // Checked after the whole text, because "xy", "size" and "rotate" may come in any order. A
  // 100x20 region rotated at 10,0 on a 128x64 page ends at 30 across but 100 down, so it is
  // refused.
  for (AtlasRegion& region : atlas->regions) {
    const AtlasPage& page = atlas->pages[static_cast<size_t>(region.page)];
    if (int64_t(region.x) < 0 || int64_t(region.y) < 0 ||
        (page.width > 0 && int64_t(region.x) + (region.rotate ? region.height : region.width) > page.width) ||
        (page.height > 0 && int64_t(region.y) + (region.rotate ? region.width : region.height) > page.height)) {
      *error = "atlas region \"" + region.name + "\" lies outside its page";
      return nullptr;
    }
    AtlasRegion_UpdateUVs(region, page);
  }
  return atlas;
}

}  // namespace skel
