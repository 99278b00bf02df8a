/*
 * Steers in-app purchases through one status value and keeps the product and purchase tables. A
 * script request enters at IAP_SubmitRequest, which looks at g_Iap.status and runs it, adds it to
 * g_Iap.deferred or drops it; running it sets a new status and calls the store through g_IapStore.
 * The store answers by posting to a mutex-guarded queue. IAP_ServiceEvents empties that queue on
 * the main thread, updates tables and status, may start a deferred request and then raises the
 * script event. IAP_Install must run before the first request, because null store pointers are
 * skipped.
 */
#include "net/iap.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/console.h"
#include "core/net_link.h"
#include "run/event_dispatch.h"
#include "run/step_events.h"
#include "storage/ds_map.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"
#include "storage/json_convert.h"

// Static storage starts all five pointers at null, which is how IAP_Install tells that no store is
// in place yet.
SIapStore g_IapStore;
SIapState g_Iap;

namespace {

// ------------------------------------------------------------ the queue

struct SStoreEvent {
  int32_t type;
  int32_t status;
  json_object* json;  // owned; null for a status event
};

// "comsiapevents": the store event queue is the one place a store thread
// touches; the main thread holds the lock only while it empties the queue.
std::mutex& EventLock() {
  // A function-local static is built on first use, thread-safely, so the lock exists whenever a
  // store thread posts.
  static std::mutex lock;
  return lock;
}
std::deque<SStoreEvent>& EventQueue() {
  static std::deque<SStoreEvent> queue;
  return queue;
}

void Billing(const char* format, const char* text) { g_DebugConsole->Output(format, text); }
void Billing(const char* format, int32_t number) { g_DebugConsole->Output(format, number); }

// ------------------------------------------------------ values and maps

SValue KeyOf(const char* key) {
  // The caller owns the returned value and must pass it to Value_Free once the look-up is done.
  SValue value{};
  value.kind = VALUE_UNDEFINED;
  Value_InitString(&value, key);
  return value;
}

// Returns a pointer into the map's own entry, not a copy, so use it before the map is changed or
// destroyed. A null map counts as a missing key, which lets FromDsMap run without a map.
SValue* MapMember(CDS_Map* map, const char* key) {
  if (map == nullptr) return nullptr;
  SValue keyValue = KeyOf(key);
  SDsMapEntry* entry = map->Find(&keyValue);
  Value_Free(&keyValue);
  return entry != nullptr ? &entry->value : nullptr;
}

// The text of a string member; nullopt for a missing member or another kind.
IapText MapString(CDS_Map* map, const char* key) {
  SValue* value = MapMember(map, key);
  if (value == nullptr || Value_Kind(value) != VALUE_STRING) return std::nullopt;
  const char* text = Value_GetText(value);
  return std::string(text != nullptr ? text : "");
}

bool IsNumberKind(const SValue* value) {
  const uint32_t kind = Value_Kind(value);
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

void PutText(CDS_Map* map, const char* key, const IapText& text) {
  map->AddCString(key, 0.0, text.has_value() ? text->c_str() : "");
}
void PutNumber(CDS_Map* map, const char* key, double number) { map->AddCString(key, number, nullptr); }

IapText JsonString(json_object* object, const char* member) {
  json_object* value = nullptr;
  // The member is lent without a new reference, so its text is copied below and outlives the
  // json_object_put in IAP_ServiceEvents. A JSON null arrives as a null pointer and fails the type
  // test, giving nullopt.
  if (object == nullptr || !json_object_object_get_ex(object, member, &value)) return std::nullopt;
  if (!json_object_is_type(value, json_type_string)) return std::nullopt;
  return std::string(json_object_get_string(value));
}

// An integer or number member, or the fallback.
int32_t JsonInt(json_object* object, const char* member, int32_t fallback) {
  json_object* value = nullptr;
  if (object == nullptr || !json_object_object_get_ex(object, member, &value)) return fallback;
  // A number written as a string, such as "3", is not converted and gives the fallback; a double
  // such as 2.7 is cut to 2.
  if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double)) return fallback;
  return json_object_get_int(value);
}

bool SameText(const IapText& a, const IapText& b) { return a == b; }

// ------------------------------------------------------------ requests

enum class Decision { kExecute, kDefer, kIgnore, kDropActivate, kDrop };

// Chooses by status first, then by request type. An acquire is ignored at status -1, deferred at 0
// or 2 and executed at 1, while an activation runs at -2 or -1 and is dropped at 1.
Decision Decide(int32_t status, int32_t type) {
  switch (status) {
    case IAP_STATUS_UNINITIALISED:
    case IAP_STATUS_UNAVAILABLE:
      return type == IAP_REQUEST_ACTIVATE ? Decision::kExecute : Decision::kIgnore;
    case IAP_STATUS_ACTIVATING:
    case IAP_STATUS_PROCESSING:
      return Decision::kDefer;
    case IAP_STATUS_AVAILABLE:
      return type == IAP_REQUEST_ACTIVATE ? Decision::kDropActivate : Decision::kExecute;
    default:
      // Restoring (3) has no case of its own and lands here, so a request made during a restore is
      // dropped without a log line.
      return Decision::kDrop;
  }
}

// The pointer belongs to the optional's string and is valid only while that string lives
// unchanged.
const char* TextOrNull(const IapText& text) { return text.has_value() ? text->c_str() : nullptr; }

// ------------------------------------------------------ store answers

void OnProductData(const SStoreEvent& event, CDS_Map* map) {
  IAPProduct answer;
  answer.FromJson(event.json);
  int32_t index = -1;
  // An id not yet in the table gets a new place at the end, so a store can report products the
  // game never listed. Without an id the table stays as it is and the script sees index -1.
  if (answer.productId.has_value()) {
    SValue id = KeyOf(answer.productId->c_str());
    index = IAP_FindProduct(&id);
    Value_Free(&id);
    if (index < 0) {
      index = static_cast<int32_t>(g_Iap.products.size());
      g_Iap.products.push_back(std::make_unique<IAPProduct>());
    }
    IAPProduct& product = *g_Iap.products[static_cast<size_t>(index)];
    product.productId = answer.productId;
    // The whole description is replaced, so a member the answer lacks clears a field loaded
    // earlier.
    product.title = answer.title;
    product.description = answer.description;
    product.price = answer.price;
    product.type = answer.type;
    // Stops iap_product_details from asking the store about this product again.
    product.verified = true;
  }
  PutText(map, "product", answer.productId);
  PutNumber(map, "index", index);
}

void OnPurchase(const SStoreEvent& event, CDS_Map* map) {
  IAPPurchase answer;
  const int32_t purchaseIndex = answer.FromJson(event.json);
  int32_t index = purchaseIndex;
  // Without a product id no record is stored; the script just gets the store's purchaseIndex, or
  // -1, with the response.
  if (answer.productId.has_value()) {
    // The place the request reserved, when the store names it and it holds
    // the same product; else the same order, else a purchase of the product,
    // else a new place.
    index = -1;
    const auto& purchases = g_Iap.purchases;
    // The index comes from the store, so its range, an occupied place and the product are checked
    // before it is used. If place 2 was reserved for "gem" and the answer says 2 and "gem", 2 is
    // kept; with another product the search goes on by order.
    if (purchaseIndex >= 0 && purchaseIndex < static_cast<int32_t>(purchases.size()) &&
        purchases[static_cast<size_t>(purchaseIndex)] != nullptr &&
        purchases[static_cast<size_t>(purchaseIndex)]->productId == answer.productId)
      index = purchaseIndex;
    if (index < 0 && answer.orderId.has_value()) {
      SValue order = KeyOf(answer.orderId->c_str());
      index = IAP_FindPurchase(&order);
      Value_Free(&order);
    }
    if (index < 0) index = IAP_FindPurchasedProduct(answer.productId->c_str());
    // After this step index names an occupied place, which the next line needs as it overwrites
    // the whole record. Texts missing from the answer, such as the payload, become unset.
    if (index < 0) index = IAP_NewPurchase();
    *g_Iap.purchases[static_cast<size_t>(index)] = answer;
  }
  PutNumber(map, "index", index);
  PutNumber(map, "response", answer.response);
}

void InvalidatePurchase(const IapText& productId, const IapText& token) {
  auto& purchases = g_Iap.purchases;
  // Goes through the whole table and empties each match, not just the first. Two unset tokens
  // count as equal.
  for (size_t i = 0; i < purchases.size(); ++i) {
    if (purchases[i] == nullptr || !SameText(purchases[i]->productId, productId) ||
        !SameText(purchases[i]->token, token))
      continue;
    Billing("BILLING(R): Invalidating purchase %d\n", static_cast<int32_t>(i));
    // Emptied rather than erased: scripts hold purchase indices, and erasing would shift the
    // places behind this one. IAP_NewPurchase may later reuse the place.
    purchases[i].reset();
  }
}

void OnConsumed(const SStoreEvent& event, CDS_Map* map) {
  const IapText productId = JsonString(event.json, "productId");
  const IapText token = JsonString(event.json, "token");
  const IapText consumedText = JsonString(event.json, "consumed");
  // The member must be the string "true"; a JSON boolean is not a string and counts as not
  // consumed.
  const bool consumed = consumedText.has_value() && *consumedText == "true";
  if (productId.has_value() && consumed) {
    Billing("BILLING(R): Product %s has been consumed\n", productId->c_str());
    InvalidatePurchase(productId, token);
  }
  PutText(map, "product", productId);
  PutNumber(map, "consumed", consumed ? 1.0 : 0.0);
}

// Applies the event to the tables and the status; map receives the keys the
// scripts see besides "type" and "status".
void ProcessStoreEvent(const SStoreEvent& event, CDS_Map* map) {
  switch (event.type) {
    case IAP_EVENT_STORE_STATUS:
      // A non-zero status makes the store unavailable and leaves deferred requests waiting; zero
      // goes on to mark it available.
      if (event.status != 0) {
        g_Iap.status = IAP_STATUS_UNAVAILABLE;
        return;
      }
      break;
    case IAP_EVENT_PRODUCT_DATA:
      OnProductData(event, map);
      // An activation can deliver several products, so product data leaves the status at
      // activating. Otherwise the first product would release a deferred request before the
      // activation has finished.
      if (g_Iap.status == IAP_STATUS_ACTIVATING) return;
      break;
    case IAP_EVENT_PURCHASE:
      OnPurchase(event, map);
      // Restoring can likewise bring several purchases, so the status holds until another event,
      // such as the done event, ends it.
      if (g_Iap.status == IAP_STATUS_ACTIVATING || g_Iap.status == IAP_STATUS_RESTORING) return;
      break;
    case IAP_EVENT_CONSUMED:
      OnConsumed(event, map);
      break;
    case IAP_EVENT_DONE:
      break;
    default:
      return;
  }
  // The store is free again: one deferred request runs per event.
  g_Iap.status = IAP_STATUS_AVAILABLE;
  if (g_Iap.deferred.empty()) return;
  // Copied because erase destroys the queued element. Running it normally sets a busy status
  // again, so of two waiting requests the first runs on this event and the second on a later one.
  const SIapRequest request = g_Iap.deferred.front();
  g_Iap.deferred.erase(g_Iap.deferred.begin());
  Billing("BILLING: Executing deferred request=%d\n", request.type);
  IAP_ExecuteRequest(request);
}

// ---------------------------------------------------------- desktop store

void DesktopActivate() { IAP_PostStoreEvent(-1); }
void DesktopAcquire(const char*, const char*, int32_t) {}
void DesktopConsume(const char*) {}
void DesktopProductDetails(const char*) {}
void DesktopRestore() {}

}  // namespace

// -------------------------------------------------------------- records

void IAPProduct::FromDsMap(CDS_Map* map) {
  // These tests ask whether a text is present, not whether it is non-empty, so an empty string in
  // the map still overwrites the field.
  if (IapText id = MapString(map, "id")) productId = std::move(id);
  if (IapText text = MapString(map, "title")) title = std::move(text);
  if (IapText text = MapString(map, "description")) description = std::move(text);
  if (SValue* value = MapMember(map, "price")) {
    if (Value_Kind(value) == VALUE_STRING) {
      const char* text = Value_GetText(value);
      price = std::string(text != nullptr ? text : "");
    } else if (IsNumberKind(value)) {
      char digits[64];
      // Two decimals are written whatever the number: 1.5 becomes "1.50" and 3 becomes "3.00".
      std::snprintf(digits, sizeof digits, "%.2f", Value_ToReal(value));
      price = std::string(digits);
    }
  }
  if (IapText text = MapString(map, "type")) {
    type = std::move(text);
  } else if (IapText itemType = MapString(map, "itemType")) {
    type = std::move(itemType);
  }
}

void IAPProduct::FromJson(json_object* object) {
  // Unlike in FromDsMap, an absent member resets its field to unset. The verified flag is left to
  // OnProductData.
  productId = JsonString(object, "productId");
  title = JsonString(object, "title");
  price = JsonString(object, "price");
  description = JsonString(object, "description");
  type = JsonString(object, "type");
  // "price_currency_code" is known to the stores and not kept.
}

void IAPProduct::ToMap(CDS_Map* map) const {
  // Callers such as F_IapProductDetails already hold a DsLock here, so the lock has to stay
  // re-entrant.
  DsLock lock;
  map->Clear();
  PutText(map, "id", productId);
  if (title) PutText(map, "title", title);
  if (description) PutText(map, "description", description);
  if (price) PutText(map, "price", price);
  if (type) PutText(map, "type", type);
  PutNumber(map, "verified", verified ? 1.0 : 0.0);
}

int32_t IAPPurchase::FromJson(json_object* object) {
  orderId = JsonString(object, "orderId");
  productId = JsonString(object, "productId");
  token = JsonString(object, "purchaseToken");
  payload = JsonString(object, "developerPayload");
  receipt = JsonString(object, "receipt");
  // Numbers keep their current value when absent, so a fresh record without "purchaseState" stays
  // at -2 and does not count as purchased.
  state = JsonInt(object, "purchaseState", state);
  response = JsonInt(object, "response", response);
  time = JsonInt(object, "purchaseTime", time);
  return JsonInt(object, "purchaseIndex", -1);
}

void IAPPurchase::ToMap(CDS_Map* map) const {
  DsLock lock;
  map->Clear();
  PutText(map, "product", productId);
  PutText(map, "order", orderId);
  PutText(map, "receipt", receipt);
  PutText(map, "payload", payload);
  PutText(map, "token", token);
  PutNumber(map, "status", state);
  PutNumber(map, "time", time);
  PutNumber(map, "response", response);
}

// -------------------------------------------------------------- look-ups

int32_t IAP_FindProduct(const SValue* value) {
  if (value == nullptr) return -1;
  const auto& products = g_Iap.products;
  const int32_t count = static_cast<int32_t>(products.size());
  // A number is a table position: with three products, 2 can match and 3 gives -1. The const_cast
  // is needed because Value_ToInt32 takes a non-const pointer.
  if (IsNumberKind(value)) {
    const int32_t index = Value_ToInt32(const_cast<SValue*>(value));
    return index >= 0 && index < count && products[static_cast<size_t>(index)] != nullptr ? index : -1;
  }
  const char* text = Value_GetText(value);
  if (text == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const IAPProduct* product = products[static_cast<size_t>(i)].get();
    // An unset productId equals no text, not even an empty one. With duplicate ids the lowest
    // place wins.
    if (product != nullptr && product->productId == text) return i;
  }
  return -1;
}

int32_t IAP_FindPurchase(const SValue* value) {
  if (value == nullptr) return -1;
  const auto& purchases = g_Iap.purchases;
  const int32_t count = static_cast<int32_t>(purchases.size());
  if (IsNumberKind(value)) {
    // An emptied place (a consumed purchase) is no purchase.
    const int32_t index = Value_ToInt32(const_cast<SValue*>(value));
    return index >= 0 && index < count && purchases[static_cast<size_t>(index)] != nullptr ? index : -1;
  }
  if (Value_Kind(value) != VALUE_STRING) return -1;
  const char* text = Value_GetText(value);
  if (text == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const IAPPurchase* purchase = purchases[static_cast<size_t>(i)].get();
    if (purchase != nullptr && purchase->orderId == text) return i;
  }
  return -1;
}

int32_t IAP_FindPurchasedProduct(const char* productId) {
  if (productId == nullptr) return -1;
  const auto& purchases = g_Iap.purchases;
  for (size_t i = 0; i < purchases.size(); ++i) {
    const IAPPurchase* purchase = purchases[i].get();
    // The state test passes over places that F_IapAcquire has reserved (state -2) until a store
    // answer sets 0.
    if (purchase != nullptr && purchase->state == 0 && purchase->productId == productId) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t IAP_NewPurchase() {
  // With places occupied, empty, occupied the result is 1; with three occupied places it is 3.
  // Reuse means an index kept after its purchase was consumed can later name another purchase.
  auto& purchases = g_Iap.purchases;
  for (size_t i = 0; i < purchases.size(); ++i) {
    if (purchases[i] == nullptr) {
      purchases[i] = std::make_unique<IAPPurchase>();
      return static_cast<int32_t>(i);
    }
  }
  purchases.push_back(std::make_unique<IAPPurchase>());
  return static_cast<int32_t>(purchases.size() - 1);
}

// -------------------------------------------------------------- loaders

bool IAP_LoadProductsFromList(int32_t listIndex) {
  DsLock lock;
  CDS_List* list = g_DsLists.Get(listIndex);
  if (list == nullptr) {
    Ds_ReportMissing();
    return false;
  }
  const int32_t n = list->Size();
  auto& products = g_Iap.products;
  for (auto& product : products) product.reset();
  // The table never shrinks here: after five products, a list of two leaves the size at 5 with
  // places 2 to 4 empty.
  if (n > static_cast<int32_t>(products.size())) products.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t mapIndex = Value_ToInt32(list->GetValue(i));
    // The place stays empty, so later products keep the same index as their list position.
    if (mapIndex < 0) continue;
    auto product = std::make_unique<IAPProduct>();
    product->FromDsMap(g_DsMaps.Get(mapIndex));
    products[static_cast<size_t>(i)] = std::move(product);
  }
  return true;
}

void IAP_LoadProductsFromJson(const char* text) {
  DsLock lock;
  const int32_t decoded = JsonDecode_TextToMap(text != nullptr ? text : "", -1);
  CDS_Map* map = g_DsMaps.Get(decoded);
  if (map == nullptr) return;
  for (SValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key)) {
    SDsMapEntry* entry = map->Find(key);
    if (entry == nullptr) break;
    auto product = std::make_unique<IAPProduct>();
    const char* name = Value_GetText(key);
    // The name is set first so that an "id" in the member's own map can replace it. A member whose
    // value is not a number still gives a product with just this name.
    product->productId = std::string(name != nullptr ? name : "");
    if (IsNumberKind(&entry->value)) product->FromDsMap(g_DsMaps.Get(Value_ToInt32(&entry->value)));
    // No duplicate check is made; of two equal ids, IAP_FindProduct returns the earlier.
    g_Iap.products.push_back(std::move(product));
  }
  // The products hold their own copies of the texts, so the decoded map is no longer needed.
  DsMap_DestroyAt(decoded);
}

// -------------------------------------------------------------- requests

void IAP_SubmitRequest(const SIapRequest& request) {
  switch (Decide(g_Iap.status, request.type)) {
    case Decision::kExecute:
      IAP_ExecuteRequest(request);
      break;
    case Decision::kDefer:
      g_DebugConsole->Output("BILLING: Request deferred, store isn't available right now\n");
      g_Iap.deferred.push_back(request);
      break;
    case Decision::kIgnore:
      g_DebugConsole->Output("BILLING: Request ignored; Store is not available\n");
      break;
    case Decision::kDropActivate:
      g_DebugConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
      break;
    case Decision::kDrop:
      break;
  }
}

void IAP_ExecuteRequest(const SIapRequest& request) {
  DsLock lock;
  const SIapStore& store = g_IapStore;
  // Points into request and lasts only as long as it does, so a store that works on after
  // returning must copy the text.
  const char* product = TextOrNull(request.product);
  switch (request.type) {
    case IAP_REQUEST_ACTIVATE:
      g_Iap.status = IAP_STATUS_ACTIVATING;
      if (store.IAPStore_Activate != nullptr) store.IAPStore_Activate();
      break;
    case IAP_REQUEST_ACQUIRE:
      g_Iap.status = IAP_STATUS_PROCESSING;
      if (store.IAPStore_Acquire != nullptr)
        store.IAPStore_Acquire(product, TextOrNull(request.payload), request.purchaseIndex);
      break;
    case IAP_REQUEST_CONSUME:
      g_Iap.status = IAP_STATUS_PROCESSING;
      if (store.IAPStore_Consume != nullptr) store.IAPStore_Consume(product);
      break;
    case IAP_REQUEST_PRODUCT_DETAILS:
      g_Iap.status = IAP_STATUS_PROCESSING;
      if (store.IAPStore_RequestProductDetails != nullptr) store.IAPStore_RequestProductDetails(product);
      break;
    case IAP_REQUEST_RESTORE:
      g_Iap.status = IAP_STATUS_RESTORING;
      if (store.IAPStore_RestorePurchases != nullptr) store.IAPStore_RestorePurchases();
      break;
    default:
      g_Iap.status = IAP_STATUS_AVAILABLE;
      break;
  }
}

// ---------------------------------------------------------------- events

void IAP_PostStoreEvent(int32_t status) {
  // Only appends; nothing is applied until IAP_ServiceEvents runs, so a store operation may call
  // this directly, as DesktopActivate does.
  std::lock_guard<std::mutex> lock(EventLock());
  EventQueue().push_back(SStoreEvent{IAP_EVENT_STORE_STATUS, status, nullptr});
}

void IAP_PostStoreEventJson(int32_t type, json_object* json) {
  std::lock_guard<std::mutex> lock(EventLock());
  // The caller gives up its reference and must not release it: IAP_ServiceEvents or IAP_Reset does
  // that.
  EventQueue().push_back(SStoreEvent{type, 0, json});
}

void IAP_ServiceEvents() {
  DsLock ds;
  std::deque<SStoreEvent> events;
  {
    std::lock_guard<std::mutex> lock(EventLock());
    // Swapping keeps the lock short, so store threads can post while scripts run. An event posted
    // during this pass lands in the emptied queue and waits for the next call.
    events.swap(EventQueue());
  }
  for (SStoreEvent& event : events) {
    auto* map = new CDS_Map();
    PutNumber(map, "type", event.type);
    if (event.type == IAP_EVENT_STORE_STATUS) PutNumber(map, "status", event.status);
    // Tables and status are updated before the script event, so iap_status and the details
    // built-ins already show the result there.
    ProcessStoreEvent(event, map);
    // The store's JSON object is released once applied; the scripts see the
    // map without it.
    if (event.json != nullptr) json_object_put(event.json);
    event.json = nullptr;
    const int32_t index = DsMap_Adopt(map);
    // Without a map index the script event is skipped, but the changes to tables and status stay.
    if (index < 0) continue;
    g_IapDataMap = index;
    Event_PerformServiceOther(EV_OTHER_ASYNC_IAP);
    DsMap_DestroyAt(index);
  }
}

// --------------------------------------------------------- installation

void IAP_Install() {
  SIapStore& store = g_IapStore;
  // Only the activate pointer is tested, so another store must set it before this call; otherwise
  // all five operations are replaced.
  if (store.IAPStore_Activate == nullptr) {
    store = SIapStore{&DesktopActivate, &DesktopAcquire, &DesktopConsume, &DesktopProductDetails, &DesktopRestore};
  }
}

void IAP_Reset() {
  {
    // Queued events hold bare JSON pointers that clear() would not release, hence the loop. The
    // installed store itself is kept.
    std::lock_guard<std::mutex> lock(EventLock());
    for (SStoreEvent& event : EventQueue())
      if (event.json != nullptr) json_object_put(event.json);
    EventQueue().clear();
  }
  g_Iap = SIapState{};
  g_IapDataMap = -1;
}
