// The iap_* built-ins over the in-app purchase tables and requests.
#include "core/builtin.h"
#include "core/error_report.h"
#include "net/iap.h"
#include "storage/ds_map.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"

namespace {

// Loads the products first and then asks for activation, so the table is filled when the store
// answers. A string argument is JSON and adds products; any other kind is taken as a list index
// and replaces them. The table changes even if the request is then dropped because the store is
// already available.
void F_IapActivate(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!a.Has(0)) return;
  if (Value_Kind(a.At(0)) == VALUE_STRING) {
    IAP_LoadProductsFromJson(a.String(0));
  } else {
    // A list that does not exist is reported and changes nothing.
    if (!IAP_LoadProductsFromList(a.Int32(0))) return;
  }
  IAP_SubmitRequest(SIapRequest{IAP_REQUEST_ACTIVATE, std::nullopt, std::nullopt, -1});
}

void F_IapStatus(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, g_Iap.status); }

// Does no checking: index must come from a successful IAP_FindProduct, and the reference ends when
// the product table is reloaded.
const IAPProduct& ProductAt(int32_t index) { return *g_Iap.products[static_cast<size_t>(index)]; }

void F_IapAcquire(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t product = IAP_FindProduct(a.At(0));
  if (product < 0) {
    const char* text = a.String(0);
    g_DebugConsole->Output("BILLING(R): Error, product %s does not exist\n", text != nullptr ? text : "");
    Result_SetReal(result, -1);
    return;
  }
  // Reserved before the request goes out, so that the index can travel with it and come back as
  // "purchaseIndex". The new record has state -2, so iap_is_purchased does not count it until an
  // answer sets 0.
  const int32_t purchase = IAP_NewPurchase();
  const IapText productId = ProductAt(product).productId;
  g_Iap.purchases[static_cast<size_t>(purchase)]->productId = productId;
  IapText payload;
  if (a.Has(1) && Value_Kind(a.At(1)) == VALUE_STRING) {
    const char* text = a.String(1);
    payload = std::string(text != nullptr ? text : "");
  }
  IAP_SubmitRequest(SIapRequest{IAP_REQUEST_ACQUIRE, productId, payload, purchase});
  // This is the reserved place, not a sign of success; the outcome comes with a later purchase
  // event.
  Result_SetReal(result, purchase);
}

void F_IapConsume(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t product = IAP_FindProduct(a.At(0));
  if (product < 0) {
    g_DebugConsole->Output("BILLING(R): Error, product %d does not exist\n", product);
    return;
  }
  // The request carries the product id rather than the table index, so it still names the same
  // product if it is deferred and the table is reloaded meanwhile.
  IAP_SubmitRequest(SIapRequest{IAP_REQUEST_CONSUME, ProductAt(product).productId, std::nullopt, -1});
}

void F_IapIsPurchased(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, a.Has(0) && IAP_FindPurchasedProduct(a.String(0)) >= 0);
}

void F_IapEnumerateProducts(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DsLock lock;
  CDS_List* list = g_DsLists.Get(a.Has(0) ? a.Int32(0) : -1);
  if (list == nullptr) {
    Ds_ReportMissing();
    return;
  }
  for (const auto& product : g_Iap.products) {
    // Skipping empty places means list positions can differ from table indices: with A, empty, C
    // the list gains A and C, though C has index 2. Entries already in the list are kept.
    if (product == nullptr) continue;
    SValue id = Value_MakeUndefined();
    Value_InitString(&id, product->productId.has_value() ? product->productId->c_str() : "");
    list->Add(&id);
    Value_Free(&id);
  }
}

void F_IapRestoreAll(SValue*, CInstance*, CInstance*, int, SValue*) {
  IAP_SubmitRequest(SIapRequest{IAP_REQUEST_RESTORE, std::nullopt, std::nullopt, -1});
}

void F_IapProductDetails(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Set first, so each early return below reports 0.
  Result_SetReal(result, 0);
  const int32_t product = IAP_FindProduct(a.At(0));
  if (product < 0) return;
  DsLock lock;
  CDS_Map* map = g_DsMaps.Get(a.Has(1) ? a.Int32(1) : -1);
  if (map == nullptr) {
    Ds_ReportMissing();
    return;
  }
  // A store answer is applied only in a later IAP_ServiceEvents, so the map filled below shows
  // what is known now, with "verified" 0. A script can call again after the product data event.
  if (!ProductAt(product).verified)
    IAP_SubmitRequest(SIapRequest{IAP_REQUEST_PRODUCT_DETAILS, ProductAt(product).productId, std::nullopt, -1});
  ProductAt(product).ToMap(map);
  Result_SetReal(result, 1);
}

void F_IapPurchaseDetails(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  // Accepts a purchase index or an order id string. A place emptied by consumption gives -1, so
  // the result is 0 and the map is left alone.
  const int32_t purchase = IAP_FindPurchase(a.At(0));
  if (purchase < 0) return;
  DsLock lock;
  CDS_Map* map = g_DsMaps.Get(a.Has(1) ? a.Int32(1) : -1);
  if (map == nullptr) {
    Ds_ReportMissing();
    return;
  }
  g_Iap.purchases[static_cast<size_t>(purchase)]->ToMap(map);
  Result_SetReal(result, 1);
}

void F_IapDeprecated(SValue*, CInstance*, CInstance*, int, SValue*) {
  Runtime_Error("IAP routine has been deprecated");
}

// iap_status and iap_store_status share one routine. The deprecated names keep their rows so that
// calling them reaches the message in F_IapDeprecated.
constexpr SBuiltinRow kIapRows[] = {
    {"iap_activate", &F_IapActivate, 1, 0},
    {"iap_status", &F_IapStatus, 0, 0},
    {"iap_store_status", &F_IapStatus, 0, 0},
    {"iap_acquire", &F_IapAcquire, 2, 0},
    {"iap_consume", &F_IapConsume, 1, 0},
    {"iap_is_purchased", &F_IapIsPurchased, 1, 0},
    {"iap_enumerate_products", &F_IapEnumerateProducts, 1, 0},
    {"iap_restore_all", &F_IapRestoreAll, 0, 0},
    {"iap_product_details", &F_IapProductDetails, 2, 0},
    {"iap_purchase_details", &F_IapPurchaseDetails, 2, 0},
    {"iap_event_queue", &F_IapDeprecated, 0, 0},
    {"iap_product_status", &F_IapDeprecated, 1, 0},
    {"iap_is_downloaded", &F_IapDeprecated, 1, 0},
    {"iap_product_files", &F_IapDeprecated, 2, 0},
    {"iap_files_purchased", &F_IapDeprecated, 0, 0},
};

}  // namespace

void IAP_RegisterFunctions() { Function_AddRows(kIapRows); }
