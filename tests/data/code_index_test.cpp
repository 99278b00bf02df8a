// Every code index the game data stores is checked against the rows of the
// link's code-entry table: the code objects take their row unchecked, so an
// index past the table fails the load, naming the entry.
#include <functional>
#include <string>

#include "data/resource_fixtures.h"

namespace {

using gamedata::Writer;

class CodeIndex : public ResourceTest {};

gamedata::Object ObjectWithCreate(int32_t code) {
  gamedata::Object o;
  o.name = "obj_a";
  o.events.resize(1);
  o.events[0].push_back({0, {code}});
  return o;
}

gamedata::Room RoomWith(int32_t room_code, int32_t instance_code, int32_t pre_code) {
  gamedata::Room r;
  r.name = "rm_a";
  r.creation_code = room_code;
  gamedata::RoomInstance placed;
  placed.id = 100001;
  placed.creation_code = instance_code;
  placed.pre_creation_code = pre_code;
  r.instances.push_back(placed);
  return r;
}

TEST_F(CodeIndex, AnIndexPastTheCodeTableFailsTheLoadNamingItsEntry) {
  struct Case {
    const char* entry;
    std::function<void(Writer&, int32_t)> add;
    const char* named;  // in the message, with the index
  };
  const Case cases[] = {
      {"script", [](Writer& w, int32_t k) { w.AddScpt({{"scr_a", 8}, {"scr_b", static_cast<uint32_t>(k)}}); },
       "script 1: code index"},
      {"object event", [](Writer& w, int32_t k) { w.AddObjt({ObjectWithCreate(k)}); }, "event type 0 number 0: code index"},
      {"timeline moment",
       [](Writer& w, int32_t k) { w.AddTmln({gamedata::TimeLine{"tl_a", {{1, {2}}, {5, {k}}}}}); },
       "moment 1: code index"},
      {"global code", [](Writer& w, int32_t k) { w.AddGlob({2, k}); }, "global code 1: code index"},
      {"room code",
       [](Writer& w, int32_t k) {
         w.AddObjt({ObjectWithCreate(0)});
         w.AddRoom({RoomWith(k, -1, -1)});
       },
       "room rm_a: creation code"},
      {"instance code",
       [](Writer& w, int32_t k) {
         w.AddObjt({ObjectWithCreate(0)});
         w.AddRoom({RoomWith(-1, k, -1)});
       },
       "room rm_a, placed instance 0: creation code"},
      {"instance pre-creation code",
       [](Writer& w, int32_t k) {
         w.AddObjt({ObjectWithCreate(0)});
         w.AddRoom({RoomWith(-1, -1, k)});
       },
       "room rm_a, placed instance 0: creation code -1 or pre-creation code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The last row of the table loads; the index after it does not.
    EXPECT_TRUE(Load([&](Writer& w) { c.add(w, kCodeRows - 1); }));
    test_support::ConsoleCapture log(g_RunnerLog);
    EXPECT_FALSE(Load([&](Writer& w) { c.add(w, kCodeRows); }));
    EXPECT_NE(log.text.find(c.named), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("is not a row of the code table (12 rows)"), std::string::npos) << log.text;
  }
}

TEST_F(CodeIndex, WithoutACodeTableNothingIsCheckedAndMinusOneIsNone) {
  EXPECT_TRUE(Load([](Writer& w) { w.AddGlob({-1}); }));
  SCodeEntry* rows = g_GameLink->codeEntries;
  g_GameLink->codeEntries = nullptr;
  EXPECT_TRUE(Load([](Writer& w) { w.AddGlob({500}); }));
  g_GameLink->codeEntries = rows;
}

}  // namespace
