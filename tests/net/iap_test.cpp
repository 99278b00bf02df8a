// In-app purchases over a test store that records the operations it is
// asked for and answers by posting events: the store status table, the
// product and purchase tables through the iap_* rows, the store's answers
// as they are applied at the asynchronous stage, and the desktop store
// through the built runner.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <string>
#include <vector>

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "data/object.h"
#include "net/iap.h"
#include "storage/ds_map.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"
#include "support/console_capture.h"
#include "support/runner_process.h"

namespace iap_test {

namespace {

// Requests the fake store has received, oldest first, one string each. It is file-wide because the
// SIapStore entries are plain function pointers that carry no fixture; the Iap constructor empties
// it.
std::vector<std::string> s_storeCalls;

void TestActivate() { s_storeCalls.push_back("activate"); }
// A null product or payload is spelled "(null)", since building a std::string from a null pointer
// is undefined. With both given, the entry reads like "acquire gem payload 0".
void TestAcquire(const char* product, const char* payload, int32_t index) {
  s_storeCalls.push_back(std::string("acquire ") + (product != nullptr ? product : "(null)") + " " +
                         (payload != nullptr ? payload : "(null)") + " " + std::to_string(index));
}
void TestConsume(const char* product) { s_storeCalls.push_back(std::string("consume ") + product); }
void TestDetails(const char* product) { s_storeCalls.push_back(std::string("details ") + product); }
void TestRestore() { s_storeCalls.push_back("restore"); }

// A real owns no text, so ProductList can leave its values unfreed, unlike those made by Str.
SValue Num(double n) {
  SValue v = Value_MakeUndefined();
  v.kind = VALUE_REAL;
  v.real = n;
  return v;
}
// The result holds a string that somebody must release: either the caller with Value_Free, or
// Call, which frees the arguments it is given.
SValue Str(const char* text) {
  SValue v = Value_MakeUndefined();
  Value_InitString(&v, text);
  return v;
}

// Puts the recording store in place of g_IapStore for one test. Requests go in through Call and
// show up in s_storeCalls. Answers go in through Post and need an IAP_ServiceEvents before their
// effect is checked.
class Iap : public ::testing::Test {
 protected:
  Iap() : m_debug(g_DebugConsole) {
    IAP_Reset();
    // The store in use has to be saved before the next line overwrites it, as the destructor puts
    // this copy back.
    m_saved = g_IapStore;
    g_IapStore = SIapStore{&TestActivate, &TestAcquire, &TestConsume, &TestDetails, &TestRestore};
    s_storeCalls.clear();
    Function_FreeAll();
    IAP_RegisterFunctions();
  }
  // The state is reset while the recording store is still installed, and only then does the saved
  // store return. DsShutdown comes last because the tests leave the maps and lists they create
  // unfreed.
  ~Iap() override {
    IAP_Reset();
    g_IapStore = m_saved;
    Function_FreeAll();
    DsShutdown();
  }

  // Calls the row with the arguments (freed afterwards); the result as a
  // number, or its text for strings.
  std::string Call(const char* name, std::vector<SValue> args = {}) {
    int32_t id = -1;
    BuiltinFunction implementation = nullptr;
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. A
    // name that fails to resolve therefore carries on with a null implementation, which the check
    // below skips, and Call returns "undefined".
    EXPECT_TRUE(Function_ResolveName(name, &id) && Function_GetImplementation(id, &implementation)) << name;
    SValue result = Value_MakeUndefined();
    if (implementation != nullptr)
      implementation(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    // The arguments belong to Call from here on, so a test must not free a Str it passed in.
    for (SValue& arg : args) Value_Free(&arg);
    // The text is copied out before the result is freed. Numbers go through int32, so a test
    // compares with "1" or "-1" and would not see a fraction.
    std::string text = Value_Kind(&result) == VALUE_STRING     ? std::string(Value_GetText(&result))
                       : Value_Kind(&result) == VALUE_UNDEFINED ? "undefined"
                                                                : std::to_string(Value_ToInt32(&result));
    Value_Free(&result);
    return text;
  }

  // A product description map {"id": id, "price": price}.
  static int32_t ProductMap(const char* id, const SValue& price) {
    // The price stays the caller's to free: one value serves several maps, and the products test
    // frees its "2 EUR" before the list is activated.
    const int32_t index = DsMap_Create();
    CDS_Map* map = g_DsMaps.Get(index);
    map->AddCString("id", 0, id);
    SValue key = Str("price");
    map->Add(&key, &price);
    Value_Free(&key);
    return index;
  }
  // List order matters, because a map's position becomes the product's place in the table: with
  // {a, b, c}, place 1 is b.
  static int32_t ProductList(std::vector<int32_t> maps) {
    const int32_t index = DsList_Create();
    for (int32_t map : maps) {
      SValue value = Num(map);
      g_DsLists.Get(index)->Add(&value);
    }
    return index;
  }
  // The value of the key in the ds_map, as text.
  static std::string Member(int32_t mapIndex, const char* key) {
    CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (map == nullptr) return "(no map)";
    SValue keyValue = Str(key);
    SDsMapEntry* entry = map->Find(&keyValue);
    Value_Free(&keyValue);
    if (entry == nullptr) return "(none)";
    if (Value_Kind(&entry->value) == VALUE_STRING) return Value_GetText(&entry->value);
    return std::to_string(Value_ToInt32(&entry->value));
  }
  static void Post(int32_t type, const char* json) { IAP_PostStoreEventJson(type, json_tokener_parse(json)); }
  // Brings the store to "available" (1) through its status event.
  void MakeAvailable() {
    // A failed ASSERT leaves only this helper, so the calling test would still go on with the
    // wrong status.
    IAP_PostStoreEvent(0);
    IAP_ServiceEvents();
    ASSERT_EQ(g_Iap.status, IAP_STATUS_AVAILABLE);
  }

  test_support::ConsoleCapture m_debug;
  SIapStore m_saved{};
};

// In the rows tried here, a status below zero runs an activate and drops the rest with a log line,
// 0 and 2 hold requests back, 1 runs everything but an activate, and 3 drops without a word.
TEST_F(Iap, TheStoreStatusRunsDefersOrDropsEachKindOfRequest) {
  struct Case {
    int32_t status;
    int32_t type;
    const char* outcome;  // "run", "defer" or "drop"
    const char* line;     // the log line, "" for none
  };
  const char* ignored = "BILLING: Request ignored; Store is not available\n";
  const char* deferred = "BILLING: Request deferred, store isn't available right now\n";
  const Case cases[] = {
      {-2, IAP_REQUEST_ACTIVATE, "run", ""},         {-2, IAP_REQUEST_RESTORE, "drop", ignored},
      {-1, IAP_REQUEST_ACTIVATE, "run", ""},         {-1, IAP_REQUEST_CONSUME, "drop", ignored},
      {0, IAP_REQUEST_ACTIVATE, "defer", deferred},  {0, IAP_REQUEST_RESTORE, "defer", deferred},
      {2, IAP_REQUEST_ACQUIRE, "defer", deferred},   {2, IAP_REQUEST_PRODUCT_DETAILS, "defer", deferred},
      {1, IAP_REQUEST_ACTIVATE, "drop", "BILLING: Activate request ignored; Store has already loaded\n"},
      {1, IAP_REQUEST_RESTORE, "run", ""},           {1, IAP_REQUEST_CONSUME, "run", ""},
      {3, IAP_REQUEST_ACTIVATE, "drop", ""},         {3, IAP_REQUEST_ACQUIRE, "drop", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " / " + std::to_string(c.type));
    // Each case needs a clean start: a call or a deferred request left by the case before would be
    // read as this one's outcome, and the log is compared whole.
    IAP_Reset();
    s_storeCalls.clear();
    m_debug.text.clear();
    // The status is set directly, so no store events are needed to reach it.
    g_Iap.status = c.status;
    IAP_SubmitRequest(SIapRequest{c.type, std::string("p"), std::nullopt, 0});
    // A recorded store call wins over the queue, and "drop" means the request reached neither.
    const std::string outcome = !s_storeCalls.empty() ? "run" : !g_Iap.deferred.empty() ? "defer" : "drop";
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(m_debug.text, c.line);
  }
  // What running a request does to the status.
  const std::pair<int32_t, int32_t> statuses[] = {{IAP_REQUEST_ACTIVATE, 0}, {IAP_REQUEST_ACQUIRE, 2},
                                                  {IAP_REQUEST_CONSUME, 2},  {IAP_REQUEST_PRODUCT_DETAILS, 2},
                                                  {IAP_REQUEST_RESTORE, 3},  {9, 1}};
  // IAP_ExecuteRequest is called directly, so the status does not hold the request back as it does
  // in the table above. Each request starts from the status the one before left. The unlisted type
  // 9 follows the restore, so it must actively move the status from 3 to 1, not merely leave it
  // alone.
  for (const auto& [type, status] : statuses) {
    IAP_ExecuteRequest(SIapRequest{type, std::string("p"), std::nullopt, 0});
    EXPECT_EQ(g_Iap.status, status) << type;
  }
}

TEST_F(Iap, ProductsFromListsAndTheirDetails) {
  SValue price = Num(1.5);
  const int32_t a = ProductMap("a", price);
  SValue text = Str("2 EUR");
  const int32_t b = ProductMap("b", text);
  Value_Free(&text);
  const int32_t c = ProductMap("c", price);
  Call("iap_activate", {Num(ProductList({a, b, c}))});
  EXPECT_EQ(s_storeCalls, std::vector<std::string>{"activate"});
  EXPECT_EQ(Call("iap_status"), "0");
  ASSERT_EQ(g_Iap.products.size(), 3u);

  const int32_t details = DsMap_Create();
  EXPECT_EQ(Call("iap_product_details", {Str("a"), Num(details)}), "1");
  EXPECT_EQ(Member(details, "id"), "a");
  // A price given as a number becomes text with two decimals, 1.5 giving "1.50", while a text
  // price such as "2 EUR" is kept as it stands.
  EXPECT_EQ(Member(details, "price"), "1.50");
  EXPECT_EQ(Member(details, "verified"), "0");
  EXPECT_EQ(Member(details, "title"), "(none)") << "only the fields that are set";
  // A number picks the product by its place, a string by its id. The same map is filled again, so
  // its price has to be overwritten.
  EXPECT_EQ(Call("iap_product_details", {Num(1), Num(details)}), "1");
  EXPECT_EQ(Member(details, "price"), "2 EUR");
  EXPECT_EQ(Call("iap_product_details", {Str("nope"), Num(details)}), "0");

  // A shorter list replaces the products and leaves the later place empty.
  Call("iap_activate", {Num(ProductList({b, a}))});
  // The status is still 0, so this second activate request is deferred, yet its list is read at
  // once: b is now at place 0, a at place 1 and place 2 is null.
  ASSERT_EQ(g_Iap.products.size(), 3u);
  EXPECT_EQ(g_Iap.products[2], nullptr);
  const int32_t ids = DsList_Create();
  Call("iap_enumerate_products", {Num(ids)});
  // The null third place adds no entry, so two ids come out of three places, in the new order.
  ASSERT_EQ(g_DsLists.Get(ids)->Size(), 2);
  EXPECT_STREQ(Value_GetText(g_DsLists.Get(ids)->GetValue(0)), "b");
  EXPECT_EQ(Call("iap_product_details", {Num(2), Num(details)}), "0") << "an empty place is no product";
  Value_Free(&price);
}

TEST_F(Iap, PurchasesFromAcquireToConsume) {
  SValue price = Num(3);
  Call("iap_activate", {Num(ProductList({ProductMap("gem", price)}))});
  Value_Free(&price);
  MakeAvailable();

  EXPECT_EQ(Call("iap_acquire", {Str("nope"), Str("x")}), "-1");
  // Searched for and not compared whole, because the console has been collecting text since the
  // test began.
  EXPECT_EQ(m_debug.text.find("BILLING(R): Error, product nope does not exist\n") != std::string::npos, true)
      << m_debug.text;
  // The number returned is the purchase's place in the table. The store gets the same number and
  // sends it back as purchaseIndex, which ties its answer to this request.
  const std::string index = Call("iap_acquire", {Str("gem"), Str("payload")});
  EXPECT_EQ(index, "0");
  EXPECT_EQ(s_storeCalls.back(), "acquire gem payload 0");
  EXPECT_EQ(Call("iap_status"), "2");

  const int32_t details = DsMap_Create();
  EXPECT_EQ(Call("iap_purchase_details", {Num(0), Num(details)}), "1");
  EXPECT_EQ(Member(details, "product"), "gem");
  // Status before the store has answered. The place already exists, but iap_is_purchased does not
  // count it yet.
  EXPECT_EQ(Member(details, "status"), "-2");
  // Unlike product details, which leave out unset fields, a purchase without an order still has
  // the key, so this is "" and not "(none)".
  EXPECT_EQ(Member(details, "order"), "") << "every key is written";
  EXPECT_EQ(Call("iap_is_purchased", {Str("gem")}), "0");

  // The store reports the purchase into the place the request reserved.
  Post(IAP_EVENT_PURCHASE,
       R"({"productId": "gem", "orderId": "o-1", "purchaseToken": "t", "purchaseState": 0, "purchaseIndex": 0,
           "response": 7, "purchaseTime": 1234})");
  IAP_ServiceEvents();
  // The answer ends the wait that the acquire began, taking the status from 2 back to 1.
  EXPECT_EQ(Call("iap_status"), "1");
  EXPECT_EQ(Call("iap_is_purchased", {Str("gem")}), "1");
  // A string finds a purchase by its order id, here the one the store has just supplied.
  EXPECT_EQ(Call("iap_purchase_details", {Str("o-1"), Num(details)}), "1");
  EXPECT_EQ(Member(details, "time"), "1234");
  EXPECT_EQ(g_Iap.purchases.size(), 1u) << "no second place for the same purchase";

  // A purchase index the store gives outside the table takes a new place.
  Post(IAP_EVENT_PURCHASE, R"({"productId": "other", "orderId": "o-2", "purchaseIndex": 99, "purchaseState": 1})");
  IAP_ServiceEvents();
  // The table held one purchase, so index 99 can't be used and the purchase is added at place 1.
  EXPECT_EQ(g_Iap.purchases.size(), 2u);

  // Consumed: every purchase of that product and token goes; the emptied
  // place is no purchase any more.
  Post(IAP_EVENT_CONSUMED, R"({"productId": "gem", "token": "t", "consumed": "true"})");
  IAP_ServiceEvents();
  EXPECT_NE(m_debug.text.find("BILLING(R): Product gem has been consumed\nBILLING(R): Invalidating purchase 0\n"),
            std::string::npos)
      << m_debug.text;
  // The place is nulled and not erased, so the purchase of "other" keeps its index 1.
  EXPECT_EQ(g_Iap.purchases[0], nullptr);
  EXPECT_EQ(Call("iap_purchase_details", {Num(0), Num(details)}), "0");
  EXPECT_EQ(Call("iap_is_purchased", {Str("gem")}), "0");
  // Product 0 is gem, this time named by its place. Adding at the end would have returned 2.
  EXPECT_EQ(Call("iap_acquire", {Num(0), Str("again")}), "0") << "the emptied place is used first";
}

TEST_F(Iap, OneDeferredRequestRunsPerStoreEvent) {
  SValue price = Num(1);
  // The activate leaves the status at 0, which is what makes the next two requests wait.
  Call("iap_activate", {Num(ProductList({ProductMap("a", price)}))});
  Value_Free(&price);
  // While activating, the consume and the restore wait.
  Call("iap_consume", {Str("a")});
  Call("iap_restore_all");
  EXPECT_EQ(g_Iap.deferred.size(), 2u);
  // Drops the recorded "activate", so that the comparisons below see only deferred requests being
  // run.
  s_storeCalls.clear();
  IAP_PostStoreEvent(0);
  IAP_ServiceEvents();
  // The consume runs first, being the older. It takes the status to 2, so the restore has to wait
  // for another event.
  EXPECT_EQ(s_storeCalls, std::vector<std::string>{"consume a"});
  EXPECT_NE(m_debug.text.find("BILLING: Executing deferred request=2\n"), std::string::npos) << m_debug.text;
  // The done event makes the store available again, and the restore runs in the same stage, so the
  // status ends at restoring and not at available.
  Post(IAP_EVENT_DONE, "{}");
  IAP_ServiceEvents();
  EXPECT_EQ(s_storeCalls, (std::vector<std::string>{"consume a", "restore"}));
  EXPECT_TRUE(g_Iap.deferred.empty());
  EXPECT_EQ(g_Iap.status, IAP_STATUS_RESTORING);
  // A product data answer verifies its product.
  Post(IAP_EVENT_PRODUCT_DATA, R"({"productId": "a", "title": "A", "price": "9"})");
  IAP_ServiceEvents();
  // The answer was applied although the store is still restoring; product data does not depend on
  // the status being available.
  ASSERT_NE(g_Iap.products[0], nullptr);
  EXPECT_TRUE(g_Iap.products[0]->verified);
  EXPECT_EQ(g_Iap.products[0]->title, "A");
}

// Prints the value that the code before it left on the stack, then discards the call's own result
// so that the stack stays balanced.
constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

TEST(IapBlackBox, TheDesktopStoreAnswersThatItIsNotAvailable) {
  TestGame game;
  const int32_t shop = game.AddObject("obj_shop");
  // Prints -2, activates with an empty list and prints 0: the answer is not there yet when
  // iap_activate returns.
  game.AddEvent(shop, EVENT_CREATE, 0,
                std::string("call.i iap_status(argc=0)\n") + kShow +
                    "push.d 0\nconv.d.v\npop.v.v global.events\n"
                    "call.i ds_list_create(argc=0)\npop.v.v global.list\n"
                    "push.v global.list\ncall.i iap_activate(argc=1)\npopz.v\n"
                    "call.i iap_status(argc=0)\n" +
                    kShow);
  // Each answer: its type and status, the store status; the first answer
  // activates again, the second tries a purchase and a restore, then ends.
  game.AddEvent(shop, EVENT_OTHER, 66,
                std::string(".builtin iap_data\n") +
                    "push.v global.events\npush.d 1\nadd.d.v\npop.v.v global.events\n"
                    "push.s \"type\"\nconv.s.v\npush.v self.iap_data\ncall.i ds_map_find_value(argc=2)\n" + kShow +
                    "push.s \"status\"\nconv.s.v\npush.v self.iap_data\ncall.i ds_map_find_value(argc=2)\n" + kShow +
                    "call.i iap_status(argc=0)\n" + kShow +
                    "push.v global.events\npush.d 2\nset.d.v eq\nbt second\n"
                    "push.v global.list\ncall.i iap_activate(argc=1)\npopz.v\nb done\n"
                    "second:\n"
                    "push.s \"\"\nconv.s.v\npush.s \"gem\"\nconv.s.v\ncall.i iap_acquire(argc=2)\n" + kShow +
                    "call.i iap_restore_all(argc=0)\npopz.v\n"
                    "call.i game_end(argc=0)\npopz.v\n"
                    "done:\n");
  game.PlaceInstance(shop);
  game.RunSteps();
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // The first two numbers come from the create event. Each answer then prints type 0, status -1
  // and store status -1. The empty list has no "gem", so the acquire logs an error and returns -1,
  // and the restore is dropped as in the -1 rows of the status table.
  EXPECT_EQ(run.output,
            "-2\n0\n"
            "0\n-1\n-1\n"
            "0\n-1\n-1\n"
            "BILLING(R): Error, product gem does not exist\n-1\n"
            "BILLING: Request ignored; Store is not available\n")
      << run.log;
}

TEST(IapBlackBox, ADeprecatedRowEndsTheGame) {
  TestGame game;
  game.RoomCreationCode("call.i iap_event_queue(argc=0)\npopz.v\n");
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 1) << run.err << run.log;
  // Log and error output are joined, so the message may arrive through either one.
  EXPECT_NE((run.log + run.err).find("IAP routine has been deprecated"), std::string::npos) << run.log << run.err;
}

}  // namespace
}  // namespace iap_test
