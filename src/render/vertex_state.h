// The state of the vertex formats and buffers, shared by their tables
// (vertex_buffers.cpp) and their built-ins (vertex_functions.cpp).
#pragma once

#include <cstdint>

#include "render/vertex_buffers.h"

template <typename T>
class CHash;

struct SVertexState {
  CHash<SVertexFormat>* formats = nullptr;  // id -> format, 128 buckets
  SVertexFormat* cache = nullptr;           // the last format found
  SVertexFormat* building = nullptr;        // under construction
  uint32_t nextBit = 0;                     // 0: none under construction, or the bits used up
  int32_t finished = 0;                     // formats finished in the run
  SUserVertexBuffer** buffers = nullptr;
  int32_t bufferSlots = 0;
};
extern SVertexState g_VertexState;

// A new empty format under construction (the next bit 1).
SVertexFormat* VertexFormat_Begin();
// The format under construction gets its id, enters the table and gets its
// declaration; its id.
int32_t VertexFormat_End();
// Flushes; a format of the table freed and its id removed (others: nothing).
void VertexFormat_Delete(int32_t id);
// The buffer freed (device record too) and its slot emptied.
void UserVB_Delete(int32_t id);
// Room for `bytes` more bytes from the write offset: the capacity grows by
// half plus `bytes` when it falls short.
void UserVB_Reserve(SUserVertexBuffer* buffer, uint32_t bytes);
// A fatal run-time error of the vertex built-ins.
void UserVB_ReportFatal(const char* text);
