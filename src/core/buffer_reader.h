// Typed reads of a record through the buffer interface that stop at the
// first failure: once a read fails (the data ended, or the item was not of
// the kind asked for) `ok` stays false and every later read gives 0 or "".
// Readers of saved records read every field first and look at `ok` once,
// before they store anything.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

struct SBufferReader {
  IBuffer* buffer;
  bool ok = true;

  // The item as a number, whatever numeric kind the buffer hands back.
  double Number(int type);
  int32_t Int();     // s32
  uint32_t UInt();   // u32
  int16_t Short();   // s16
  float Float();     // f32
  double Double();   // f64
  bool Flag();       // s32, true above 0.5
  std::string Text();
  // A count of items to follow: negative, or more than `remainingLimit`
  // items when one is given, breaks the record.
  int32_t Count(int64_t remainingLimit = -1);
};
