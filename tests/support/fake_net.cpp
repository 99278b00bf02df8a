#include "support/fake_net.h"

#include <cmath>

namespace {

FakeNet* s_net = nullptr;

int32_t Get(const char* url, uint32_t maxBytes, HttpResultHandler result, HttpCleanupHandler cleanup,
            void* userData) {
  if (s_net->refuse) return 0;
  s_net->requests.push_back(FakeRequest{url, maxBytes, result, cleanup, userData, false});
  return 1;
}

void Post(int32_t event, int32_t map) { s_net->events.push_back(FakeEvent{event, map}); }

int32_t MapFromPairs(int32_t count, const SDsMapPair* pairs) {
  std::map<std::string, FakeMapValue> map;
  for (int32_t i = 0; i < count; ++i) {
    FakeMapValue value;
    value.number = pairs[i].number;
    if (pairs[i].text != nullptr) {
      value.isText = true;
      value.text = pairs[i].text;
    }
    map[pairs[i].key] = value;
  }
  s_net->maps.push_back(map);
  return static_cast<int32_t>(s_net->maps.size()) - 1;
}

}  // namespace

FakeNet::FakeNet() {
  s_net = this;
  g_NetServices.HTTP_Get = &Get;
  g_NetServices.Async_PostEvent = &Post;
  g_DataStructureServices.DsMap_CreateFromPairs = &MapFromPairs;
}

FakeNet::~FakeNet() {
  for (FakeRequest& r : requests) {
    if (!r.done && r.cleanup != nullptr) r.cleanup(r.userData);
  }
  g_NetServices = SNetServices{};
  g_DataStructureServices.DsMap_CreateFromPairs = nullptr;
  s_net = nullptr;
}

void FakeNet::Complete(size_t i, int32_t httpStatus, const std::vector<uint8_t>& body) {
  FakeRequest& r = requests.at(i);
  if (r.done) return;
  r.done = true;
  const bool tooLarge = body.size() > r.maxBytes;
  SHttpRequest request{r.url.c_str(), tooLarge ? 0 : httpStatus, tooLarge || body.empty() ? nullptr : body.data(),
                       tooLarge ? 0u : static_cast<uint32_t>(body.size())};
  int32_t map = -1;
  const int32_t event = r.result(&request, r.userData, &map);
  if (event >= 60) events.push_back(FakeEvent{event, map});
  if (r.cleanup != nullptr) r.cleanup(r.userData);
}

double FakeNet::Number(int32_t map, const std::string& key) const {
  if (map < 0 || size_t(map) >= maps.size()) return NAN;
  const auto it = maps[size_t(map)].find(key);
  return it == maps[size_t(map)].end() || it->second.isText ? NAN : it->second.number;
}

std::string FakeNet::Text(int32_t map, const std::string& key) const {
  if (map < 0 || size_t(map) >= maps.size()) return "";
  const auto it = maps[size_t(map)].find(key);
  return it == maps[size_t(map)].end() ? "" : it->second.text;
}
