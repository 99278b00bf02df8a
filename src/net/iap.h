// In-app purchases: the table of products the game offers and the table of
// purchases, the requests the scripts make and the store status that runs,
// defers or drops them, and the store's answers, which reach the scripts as
// the in-app purchase event (other 66) with iap_data naming the answer's
// ds_map.
//
// The store sits behind the five operations of g_IapStore. This runner's
// store is the desktop store: activation answers that the store is not
// available and every other operation does nothing. A store answers by
// posting events (IAP_PostStoreEvent*), from any thread; the main thread
// applies them at the start of the asynchronous stage of every step.
//
// A store layer that reports purchases must verify each purchase's receipt
// with its platform before it posts a purchase event with state 0: the
// tables take a purchase as the store reports it.
//
// Log lines begin "BILLING: " or "BILLING(R): " and go to the game's debug
// console. Main thread only, except the posting routines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net_link.h"
#include "core/value.h"

struct json_object;
class CDS_Map;

using IapText = std::optional<std::string>;

struct IAPProduct {
  IapText productId;
  IapText title;
  IapText description;
  IapText price;
  IapText type;
  bool verified = false;

  // From a product description map: "id", "title", "description" (strings),
  // "price" (a number as "%.2f", a string copied), "type" or else
  // "itemType" (strings). A key missing or of another kind leaves its field.
  void FromDsMap(CDS_Map* map);
  // The string members "productId", "title", "price", "description" and
  // "type" of a product data answer.
  void FromJson(json_object* object);
  // Cleared, then "id", the fields that are set, and "verified" 1 or 0.
  void ToMap(CDS_Map* map) const;
};

struct IAPPurchase {
  IapText orderId;
  IapText productId;
  IapText receipt;
  IapText token;
  IapText payload;
  int32_t response = 0;
  int32_t time = 0;
  int32_t state = -2;  // -2 new, 0 purchased, else as the store gives it

  // The members of a purchase answer; the "purchaseIndex" member, or -1.
  int32_t FromJson(json_object* object);
  // Cleared, then every key: "product", "order", "receipt", "payload",
  // "token" (unset texts as ""), "status", "time", "response".
  void ToMap(CDS_Map* map) const;
};

// The store status iap_status reports: -2 before the first activation, -1
// not available, 0 activating, 1 available, 2 busy with a request, 3
// restoring purchases.
enum : int32_t {
  IAP_STATUS_UNINITIALISED = -2,
  IAP_STATUS_UNAVAILABLE = -1,
  IAP_STATUS_ACTIVATING = 0,
  IAP_STATUS_AVAILABLE = 1,
  IAP_STATUS_PROCESSING = 2,
  IAP_STATUS_RESTORING = 3,
};

// The request kinds, and the store events' "type".
enum : int32_t {
  IAP_REQUEST_ACTIVATE = 0,
  IAP_REQUEST_ACQUIRE = 1,
  IAP_REQUEST_CONSUME = 2,
  IAP_REQUEST_PRODUCT_DETAILS = 3,
  IAP_REQUEST_RESTORE = 4,
};
enum : int32_t {
  IAP_EVENT_STORE_STATUS = 0,
  IAP_EVENT_PRODUCT_DATA = 1,
  IAP_EVENT_PURCHASE = 2,
  IAP_EVENT_CONSUMED = 3,
  IAP_EVENT_DONE = 4,
};

// The store's operations. Texts may be null.
struct SIapStore {
  void (*IAPStore_Activate)();
  void (*IAPStore_Acquire)(const char* product, const char* payload, int32_t purchaseIndex);
  void (*IAPStore_Consume)(const char* product);
  void (*IAPStore_RequestProductDetails)(const char* product);
  void (*IAPStore_RestorePurchases)();
};
extern SIapStore g_IapStore;

// A request of the scripts, waiting or about to run.
struct SIapRequest {
  int32_t type = IAP_REQUEST_ACTIVATE;
  IapText product;
  IapText payload;
  int32_t purchaseIndex = -1;
};

// The module state: the tables (null places are empty), the store status and
// the deferred requests.
struct SIapState {
  std::vector<std::unique_ptr<IAPProduct>> products;
  std::vector<std::unique_ptr<IAPPurchase>> purchases;
  int32_t status = IAP_STATUS_UNINITIALISED;
  std::vector<SIapRequest> deferred;  // oldest first
};
extern SIapState g_Iap;

// Look-ups. A number names a product place when 0 <= index < count and the
// place holds a product; any other value is compared as text with each
// productId. -1 when nothing matches.
int32_t IAP_FindProduct(const SValue* value);
// A number names a purchase place when the place holds a purchase; a string
// is compared with each orderId; other kinds and misses give -1.
int32_t IAP_FindPurchase(const SValue* value);
// The first purchase of the product with state 0, or -1.
int32_t IAP_FindPurchasedProduct(const char* productId);
// The first empty purchase place, else a new place at the end: a new record
// (state -2). Its index.
int32_t IAP_NewPurchase();

// iap_activate's loaders: the list form replaces the products (a shorter list
// leaves the later places empty; false, reported and nothing changed, for a
// list that does not exist); the JSON form appends one product per member,
// its productId the member's name unless its map gives an "id".
bool IAP_LoadProductsFromList(int32_t list);
void IAP_LoadProductsFromJson(const char* text);

// Runs, defers or drops the request as the store status decides.
void IAP_SubmitRequest(const SIapRequest& request);
// Runs the request at once (under "DsMutex").
void IAP_ExecuteRequest(const SIapRequest& request);

// A store status event {"type": 0, "status": status}.
void IAP_PostStoreEvent(int32_t status);
// An event of another type with the store's JSON object, which the queue
// takes over (null: none).
void IAP_PostStoreEventJson(int32_t type, json_object* json);
// Applies every posted event in order: each becomes a ds_map that iap_data
// names while the in-app purchase event runs on every instance that has it.
void IAP_ServiceEvents();

// Fills g_IapStore with the desktop store, unless a store is installed.
void IAP_Install();
// Empties the tables, the queues and the status (shut-down and tests).
void IAP_Reset();
