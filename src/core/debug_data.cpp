// Debugger records, edits and debug_get_callstack.
#include "core/debug_data.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/error_report.h"
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/object_model.h"
#include "core/render_link.h"
#include "core/value.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"


namespace {

// The most elements one reply carries for a list, stack, queue, priority queue or map.
// Debug_WriteWindow applies it; grids have their own rule in Debug_SendDsGrid.
constexpr int32_t kWindow = 50;
// Stands where a structure's size would, and nothing follows it. Debug_SendCallStack writes it too
// when the stack was not asked for.
constexpr uint32_t kNoStructure = 0xFFFFFFFFu;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;


// Carries the number as a 64-bit integer value and leaves the conversion to the buffer's Write,
// which gets the wanted type. The scratch value holds no reference, so it needs no Value_Free.
void WriteTyped64(IBuffer* buffer, int type, int64_t number) {
  SValue scratch;
  scratch.flags = 0;
  scratch.kind = VALUE_INT64;
  scratch.v64 = number;
  buffer->Write(type, &scratch);
}

// The parameter is 64 bits wide so that signed fields and unsigned words such as kNoStructure both
// pass without a change of value on the way in.
inline void WriteU32(IBuffer* buffer, int64_t number) { WriteTyped64(buffer, eBuffer_U32, number); }
inline void WriteF32(IBuffer* buffer, double number) { IBuffer_WriteNumber(buffer, eBuffer_F32, number); }
inline void WriteF64(IBuffer* buffer, double number) { IBuffer_WriteNumber(buffer, eBuffer_F64, number); }

// A u32 placeholder patched with the real count when the block is done.
class PatchedCount {
 public:
  // The position is taken before the zero is written, so m_at points at the placeholder itself. A
  // block that returns early still calls Finish, with 0.
  explicit PatchedCount(IBuffer* buffer) : m_buffer(buffer), m_at(buffer->Tell()) { WriteU32(buffer, 0); }
  // Back to where the writing stood: a growing buffer's end lies past it.
  void Finish(int32_t count) {
    // With the placeholder at 100 and the entries ending at 160, this seeks to 100, writes the
    // count, and goes back to 160 so that the next block follows the entries.
    const int32_t end = m_buffer->Tell();
    m_buffer->Seek(eSeek_Start, m_at);
    WriteU32(m_buffer, count);
    m_buffer->Seek(eSeek_Start, end);
  }

 private:
  IBuffer* m_buffer;
  int32_t m_at;
};

// Writes the live entries of a variable map; returns how many.
int32_t WriteMapEntries(IBuffer* buffer, CVariableMap* map, bool skipUnset, int32_t idBase) {
  int32_t written = 0;
  int32_t at = 0;
  int32_t key = 0;
  // The cursor belongs to IterateNext and must start at 0; the key it reports is the variable's
  // id.
  while (SValue** cell = CVariableMap::IterateNext(map, &at, &key)) {
    // Skipped entries are not counted, which is why callers patch in the returned number instead
    // of the map's own size.
    if (*cell == nullptr || (skipUnset && Value_Kind(*cell) == VALUE_UNSET)) continue;
    // The base moves the ids into a range of their own: key 5 with base 100000 goes out as 100005.
    // The sum is made in 64 bits, so it cannot overflow.
    IBuffer_WriteInt32(buffer, static_cast<int64_t>(key) + idBase);
    Debug_WriteValue(*cell, buffer);
    ++written;
  }
  return written;
}

void WriteValues(IBuffer* buffer, const SValue* values, int32_t from, int32_t count) {
  for (int32_t i = 0; i < count; ++i) Debug_WriteValue(&values[from + i], buffer);
}

// The built-in variable's value as a number, 0 when it has no getter or
// the getter fails.
double BuiltinNumber(CInstance* instance, const char* name) {
  // The lookup goes by name on each call, and a negative row means there is no such variable.
  const int32_t row = Variable_BuiltIn_Find(name);
  if (row < 0 || g_BuiltinVariables[row].getter == nullptr) return 0.0;
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  double number = 0.0;
  // A value of another kind, a string for example, leaves the number at 0.
  if (g_BuiltinVariables[row].getter(instance, ARRAY_INDEX_WHOLE, &value)) {
    const uint32_t kind = Value_Kind(&value);
    // A bool keeps its value in the real field, so both kinds are read the same way.
    if (kind == VALUE_REAL || kind == VALUE_BOOL) number = value.real;
    else if (kind == VALUE_INT32) number = value.v32;
    else if (kind == VALUE_INT64) number = static_cast<double>(value.v64);
  }
  // Runs whether or not the getter succeeded, so a value that holds a reference is released in
  // either case.
  Value_Free(&value);
  return number;
}

// Writes 18 four-byte fields in both branches, so whatever follows in the instance record lies at
// the same distance with or without a body. A field added below needs the loop's 18 raised with
// it.
void WritePhysics(IBuffer* buffer, CInstance* instance) {
  SPhysicsBodyState body{};
  const bool present =
      instance->m_physicsObject != nullptr && CPhysicsObject_GetState(instance->m_physicsObject, &body);
  if (!present) {
    for (int i = 0; i < 18; ++i) WriteU32(buffer, 0);
    return;
  }
  WriteU32(buffer, (body.flags & PHYSICS_BODY_ACTIVE) != 0 ? 1 : 0);
  WriteU32(buffer, (body.flags & PHYSICS_BODY_FIXED_ROTATION) != 0 ? 1 : 0);
  // The body's angle and angular velocity are in radians; the record carries degrees.
  WriteF32(buffer, body.angle * kDegrees);
  for (const char* name : {"phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y",
                           "phy_position_x", "phy_position_y"})
    WriteF32(buffer, BuiltinNumber(instance, name));
  WriteF32(buffer, body.angularVelocity * kDegrees);
  WriteU32(buffer, (body.flags & PHYSICS_BODY_BULLET) != 0 ? 1 : 0);
  WriteF32(buffer, BuiltinNumber(instance, "phy_com_x"));
  WriteF32(buffer, BuiltinNumber(instance, "phy_com_y"));
  // Two separate flags for the body type; a type other than 2 or 1 leaves both at 0.
  WriteU32(buffer, body.type == 2 ? 1 : 0);
  WriteU32(buffer, body.type == 1 ? 1 : 0);
  // The squared distance of the centre of mass from the body's origin. Multiplied by the mass it
  // is the parallel-axis term added to the inertia: mass 2 with its centre at (3, 4) adds 2 * 25 =
  // 50.
  const double centre = static_cast<double>(body.centreX) * body.centreX + static_cast<double>(body.centreY) * body.centreY;
  WriteF32(buffer, body.inertia + body.mass * centre);
  WriteF32(buffer, body.mass);
  // Inverted on purpose of the record's layout: the field is 1 for a body that is not awake.
  WriteU32(buffer, (body.flags & PHYSICS_BODY_AWAKE) != 0 ? 0 : 1);
}

// Takes null, which is written as id 0, so callers need no check of their own.
inline int64_t InstanceId(const CInstance* instance) { return instance != nullptr ? instance->id : 0; }

// Code is identified by the address of its instructions, not by that of the VMBuffer that holds
// them; 0 stands for no buffer.
uint64_t CodeAddress(const VMBuffer* buffer) {
  return buffer != nullptr ? reinterpret_cast<uintptr_t>(buffer->m_code) : 0;
}

// The count comes first, then the values. With a count of 0 the pointer is not touched, so callers
// pass 0 along with a null or unusable pointer.
void WriteArguments(IBuffer* buffer, const uint8_t* arguments, int32_t count) {
  WriteU32(buffer, count);
  for (int32_t i = 0; i < count; ++i) {
    // A bitwise copy for reading only. The stack still owns whatever the value refers to, so the
    // copy must not be freed.
    SValue value;
    // Arguments may lie only 4-byte aligned inside the stack block.
    std::memcpy(&value, arguments + static_cast<size_t>(i) * sizeof(SValue), sizeof(SValue));
    Debug_WriteValue(&value, buffer);
  }
}

// The nested records of a frame's script calls; returns how many.
int32_t WriteCallRecords(IBuffer* buffer, const VMExec* frame) {
  int32_t written = 0;
  // At most 100 records are written for one frame, however deep its calls go.
  const int32_t limit = frame->callDepth < 100 ? frame->callDepth : 100;
  const uint8_t* end = frame->stack + frame->stackSize;
  const uint8_t* at = frame->base;
  while (at != nullptr && written < limit) {
    // The whole record must lie inside the frame's stack block before it is read; the walk ends at
    // the first one that does not.
    if (at < frame->stack || at + VM_CALL_RECORD_SIZE > end) break;
    VMCallRecord record;
    std::memcpy(&record, at, sizeof(record));
    if (record.buffer == nullptr) break;  // the outermost record is no call
    IBuffer_WriteUInt64(buffer, static_cast<int64_t>(CodeAddress(record.buffer)));
    WriteU32(buffer, record.returnPC);
    WriteU32(buffer, InstanceId(record.self));
    WriteU32(buffer, InstanceId(record.other));
    // The offset counts from the record's own start, not from the start of the stack.
    const uint8_t* arguments = at + record.argumentsOffset;
    // When the arguments do not lie wholly inside the stack block, the record is still written,
    // with an argument count of 0 and no values, so the reader stays in step.
    const bool argumentsInside = record.argumentsOffset > 0 && arguments >= frame->stack &&
                                 arguments + static_cast<size_t>(record.argumentCount) * sizeof(SValue) <= end;
    WriteArguments(buffer, arguments, argumentsInside ? record.argumentCount : 0);
    Debug_SendVariableMap(buffer, record.locals, true);
    ++written;
    // The offset to the next record is relative to this one. Only positive offsets are followed,
    // so the walk moves one way through the block and must end.
    at = record.baseOffset <= 0 ? nullptr : at + record.baseOffset;
  }
  return written;
}

}  // namespace

// ------------------------------------------------------------ shorthands

void Debug_WriteNumber(IBuffer* buffer, int64_t number) { WriteU32(buffer, number); }
void IBuffer_WriteInt32(IBuffer* buffer, int64_t number) { WriteTyped64(buffer, eBuffer_S32, number); }
void IBuffer_WriteUInt64(IBuffer* buffer, int64_t number) { WriteTyped64(buffer, eBuffer_U64, number); }
// Writes the same bytes as IBuffer_WriteUInt64.
void IBuffer_WriteUInt64B(IBuffer* buffer, int64_t number) { IBuffer_WriteUInt64(buffer, number); }

// The length written ahead of the text counts the closing zero: "abc" gives 4. A null text goes
// out as "<null>" with length 7.
void Debug_WriteString(IBuffer* buffer, const char* text) {
  if (text == nullptr) text = "<null>";
  WriteU32(buffer, static_cast<int64_t>(std::strlen(text)) + 1);
  SValue scratch;
  scratch.v64 = 0;
  scratch.flags = 0;
  scratch.kind = VALUE_UNDEFINED;
  // The buffer's string type is written from a string value, so the text is wrapped in one for the
  // call and released right after.
  Value_InitString(&scratch, text);
  buffer->Write(eBuffer_String, &scratch);
  Value_Free(&scratch);
}

// The kind word comes first and tells the reader which payload follows, if there is one. Kinds
// without a case below send the kind word alone.
void Debug_WriteValue(const SValue* value, IBuffer* buffer) {
  WriteU32(buffer, value->kind);
  // The top four bits are masked off only to choose the payload; the word already written keeps
  // them.
  switch (value->kind & 0x0FFFFFFFu) {
    case VALUE_REAL: WriteF64(buffer, value->real); break;
    // A string value without text goes out as an empty string, not as the "<null>" that
    // Debug_WriteString uses for a null pointer.
    case VALUE_STRING: Debug_WriteString(buffer, Value_GetText(value) != nullptr ? Value_GetText(value) : ""); break;
    // Only the address is sent. The elements of an array are not followed, which also keeps nested
    // or self-referring arrays from growing the record.
    case VALUE_ARRAY:
    case VALUE_PTR: IBuffer_WriteUInt64(buffer, static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr))); break;
    case VALUE_INT32: IBuffer_WriteInt32(buffer, value->v32); break;
    case VALUE_INT64: IBuffer_WriteUInt64(buffer, value->v64); break;
    default: break;
  }
}

// Writes the total and the number of elements to follow, and returns that number. A negative start
// asks for everything, and is granted only if it fits: a total of 50 gives 50, a total of 51 gives
// 0 while the total still tells the size. The start is then set to 0 for the caller's own
// indexing.
int32_t Debug_WriteWindow(IBuffer* buffer, int32_t total, int32_t* start) {
  int32_t count;
  if (*start < 0) {
    *start = 0;
    count = total <= kWindow ? total : 0;
  } else {
    // With a total of 120, start 10 gives 50 elements, start 100 gives 20, and start 130 gives 0
    // because the negative difference is raised to 0.
    count = total - *start;
    if (count > kWindow) count = kWindow;
    if (count < 0) count = 0;
  }
  WriteU32(buffer, total);
  WriteU32(buffer, count);
  return count;
}

// -------------------------------------------------------- data structures

void Debug_SendDsCounts(IBuffer* buffer) {
  int32_t count = 0;
  // Takes table functions of different return types and uses only the count they report. The count
  // is cleared first, so one that leaves it alone yields 0.
  auto size = [&count](auto table) -> int32_t {
    count = 0;
    table(&count);
    return count;
  };
  // The six counts have no labels; the reader knows them by this order.
  WriteU32(buffer, size(&DsList_Table));
  WriteU32(buffer, size(&DsStack_GetTable));
  WriteU32(buffer, size(&DsMap_Table));
  WriteU32(buffer, size(&DsQueue_GetTable));
  WriteU32(buffer, size(&DsPriority_GetTable));
  WriteU32(buffer, size(&DsGrid_GetTable));
}

void Debug_SendDsList(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_List* list = DsList_Get(index);
  if (list == nullptr) return WriteU32(buffer, kNoStructure);
  const int32_t size = CDS_List_Size(list);
  const int32_t count = Debug_WriteWindow(buffer, size, &start);
  if (count > 0) WriteValues(buffer, CDS_List_Values(list), start, count);
}

// Elements are numbered from the top of the stack, as in Debug_SetDsStackValue.
void Debug_SendDsStack(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_Stack* stack = DsStack_Get(index);
  if (stack == nullptr) return WriteU32(buffer, kNoStructure);
  const int32_t size = CDS_Stack_Size(stack);
  const int32_t count = Debug_WriteWindow(buffer, size, &start);
  const SValue* values = count > 0 ? CDS_Stack_Values(stack) : nullptr;
  // The top is the last value in the array: with size 10 and start 2 the first value sent is at
  // index 7.
  for (int32_t i = 0; i < count; ++i) Debug_WriteValue(&values[size - 1 - start - i], buffer);
}

// The live elements lie from head up to, but not including, tail. With head 3 and tail 8 there are
// 5, and start 2 begins at array index 5.
void Debug_SendDsQueue(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_Queue* queue = DsQueue_Get(index);
  if (queue == nullptr) return WriteU32(buffer, kNoStructure);
  const int32_t head = CDS_Queue_Head(queue);
  const int32_t tail = CDS_Queue_Tail(queue);
  // A tail that is not past the head counts as an empty queue, so the total is never negative.
  const int32_t count = Debug_WriteWindow(buffer, tail > head ? tail - head : 0, &start);
  if (count > 0) WriteValues(buffer, CDS_Queue_Values(queue), head + start, count);
}

namespace {

// A priority as the record's f64: numbers as they are, other kinds 0 (the
// debugger's read raises no script error).
double PriorityNumber(const SValue* priority) {
  switch (Value_Kind(priority)) {
    case VALUE_REAL:
    case VALUE_BOOL: return priority->real;
    case VALUE_INT32: return priority->v32;
    case VALUE_INT64: return static_cast<double>(priority->v64);
    default: return 0.0;
  }
}

}  // namespace

void Debug_SendDsPriority(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_Priority* priority = DsPriority_Get(index);
  if (priority == nullptr) return WriteU32(buffer, kNoStructure);
  const int32_t size = CDS_Priority_Size(priority);
  const int32_t count = Debug_WriteWindow(buffer, size, &start);
  if (count <= 0) return;
  // Values and priorities lie in two parallel arrays. Each element is sent as its value followed
  // by its priority, both from the same index.
  const SValue* values = CDS_Priority_Values(priority);
  const SValue* weights = CDS_Priority_Priorities(priority);
  for (int32_t i = start; i < start + count; ++i) {
    Debug_WriteValue(&values[i], buffer);
    WriteF64(buffer, PriorityNumber(&weights[i]));
  }
}

void Debug_SendDsMap(IBuffer* buffer, int32_t index, int32_t start) {
  // Held until the return, so the size, the cursor and the cells handed out by CDS_Map_Next all
  // belong to one state of the map.
  DsMutexGuard lock;
  CDS_Map* map = DsMap_Get(index);
  if (map == nullptr) return WriteU32(buffer, kNoStructure);
  const int32_t size = CDS_Map_Size(map);
  const int32_t count = Debug_WriteWindow(buffer, size, &start);
  int32_t cursor = 0;
  SValue* key = nullptr;
  SValue* value = nullptr;
  bool more = true;
  // A map has no access by position, so a window is reached by stepping over the entries before
  // it. The position is the order of CDS_Map_Next, the same that Debug_SetDsMapValue counts in.
  for (int32_t skipped = 0; more && skipped < start; ++skipped) more = CDS_Map_Next(map, &cursor, &key, &value);
  for (int32_t i = 0; i < count; ++i) {
    if (more) more = CDS_Map_Next(map, &cursor, &key, &value);
    if (!more) {
      g_RunnerLog->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
      continue;
    }
    Debug_WriteValue(key, buffer);
    Debug_WriteValue(value, buffer);
  }
}

void Debug_SendDsGrid(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_Grid* grid = DsGrid_Get(index);
  if (grid == nullptr) return WriteU32(buffer, kNoStructure);
  const int32_t width = CDS_Grid_Width(grid);
  const int32_t height = CDS_Grid_Height(grid);
  int32_t columns;
  // A negative start asks for the whole grid, granted up to 400 cells: 20 x 20 is sent, 21 x 20 is
  // not. The product is made in 64 bits so that large sizes cannot overflow. Otherwise the start
  // is a column, and one column is sent at a time.
  if (start < 0) {
    start = 0;
    columns = static_cast<int64_t>(width) * height <= 400 ? width : 0;
  } else {
    columns = start < width ? 1 : 0;  // a column outside the grid has no cells
  }
  WriteU32(buffer, width);
  WriteU32(buffer, height);
  WriteU32(buffer, columns);
  if (columns == 0) return;
  const SValue* cells = CDS_Grid_Cells(grid);
  // Cells are sent column by column although they are stored row by row: in a grid 4 wide, column
  // 1 of row 2 is cell 4 * 2 + 1 = 9.
  for (int32_t x = start; x < start + columns; ++x)
    for (int32_t y = 0; y < height; ++y) Debug_WriteValue(&cells[width * y + x], buffer);
}

// --------------------------------------------------------------- variables

void Debug_SendVariableMap(IBuffer* buffer, VXObjectBase* object, bool flag) {
  // Made before the test, so the count word is in the record even when there is no map or the flag
  // is clear.
  PatchedCount count(buffer);
  if (!flag || object == nullptr || object->m_variables == nullptr) return count.Finish(0);
  count.Finish(WriteMapEntries(buffer, object->m_variables, false, 0));
}

void Debug_SendInstanceVariables(IBuffer* buffer, CInstance* instance, bool flag, int32_t idBase) {
  PatchedCount count(buffer);
  if (!flag || instance == nullptr || instance->m_variables == nullptr) return count.Finish(0);
  // Unlike the map of locals, unset variables are left out here and the ids are raised by idBase.
  count.Finish(WriteMapEntries(buffer, instance->m_variables, true, idBase));
}

void Debug_SendObjectVariables(IBuffer* buffer, VXObjectBase* object, bool flag) {
  PatchedCount count(buffer);
  int32_t written = 0;
  if (flag && object != nullptr) {
    int32_t cursor = 0;
    const char* name = nullptr;
    SValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNSET;
    // Properties are identified by name, not by id. Each step fills the value anew, so it is
    // released and set back to unset before the next one.
    while (JS_NextOwnProperty(object, &cursor, &name, &value)) {
      Debug_WriteString(buffer, name);
      Debug_WriteValue(&value, buffer);
      Value_Free(&value);
      value.kind = VALUE_UNSET;
      ++written;
    }
  }
  count.Finish(written);
}

// Sends the global variables as pairs of slot number and value. Slots that hold nothing are left
// out, so the reader must go by the number and not by the position.
void Debug_SendObjectSlots(IBuffer* buffer, bool flag) {
  PatchedCount count(buffer);
  int32_t written = 0;
  VXObjectBase* global = g_GlobalObject;
  if (flag && global != nullptr) {
    const int32_t slots = Variable_GlobalCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
      // Peek without creating cells.
      const SValue* cell = nullptr;
      // The globals lie either in the slot array or in the variable map. The map is asked only
      // when there is no array, and a slot past the array's end has no cell.
      if (global->m_slots != nullptr) {
        if (slot < global->m_slotCount) cell = &global->m_slots[slot];
      } else if (global->m_variables != nullptr) {
        SValue** found = global->m_variables->FindValue(slot);
        if (found != nullptr) cell = *found;
      }
      if (cell == nullptr || Value_Kind(cell) == VALUE_UNSET) continue;
      IBuffer_WriteInt32(buffer, slot);
      Debug_WriteValue(cell, buffer);
      ++written;
    }
  }
  count.Finish(written);
}

void Debug_SendInstanceList(IBuffer* buffer, bool flag) {
  PatchedCount count(buffer);
  int32_t written = 0;
  if (flag && Run_CurrentRoom != nullptr) {
    CInstanceList* list = CRoom_GetActiveList(Run_CurrentRoom);
    // A room without an active list gives an empty block, with its count word still present.
    for (CInstance* instance = list != nullptr ? list->first : nullptr; instance != nullptr;
         instance = instance->m_next) {
      WriteU32(buffer, instance->id);
      WriteU32(buffer, instance->object_index);
      ++written;
    }
  }
  count.Finish(written);
}

// ---------------------------------------------------------------- instance

void Debug_SendInstanceBuiltins(IBuffer* buffer, CInstance* instance) {
  // The instance must not be null; Debug_SendWatchData checks that before it calls. The fields
  // carry no labels, so their order and width are the format.
  CInstance& i = *instance;
  WriteU32(buffer, i.id);
  WriteU32(buffer, i.object_index);
  for (float field : {i.x, i.y, i.direction, i.friction, i.gravity, i.gravity_direction, i.hspeed, i.vspeed, i.speed,
                      i.xprevious, i.yprevious})
    WriteF32(buffer, field);
  WriteU32(buffer, i.sprite_index);
  WriteF32(buffer, i.image_alpha);
  WriteF32(buffer, i.image_angle);
  WriteU32(buffer, i.image_blend);
  WriteF32(buffer, i.image_index);
  WriteU32(buffer, i.GetImageNumber());
  WriteF32(buffer, i.image_speed);
  WriteF32(buffer, i.image_xscale);
  WriteF32(buffer, i.image_yscale);
  for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) WriteU32(buffer, i.GetAlarm(alarm));
  WriteU32(buffer, i.path_index);
  WriteF32(buffer, i.path_position);
  WriteF32(buffer, i.path_positionprevious);
  WriteU32(buffer, i.path_endaction);
  WriteF32(buffer, i.path_scale);
  WriteF32(buffer, i.path_speed);
  WriteF32(buffer, i.path_orientation);
  WriteF32(buffer, i.xstart);
  WriteF32(buffer, i.ystart);
  WriteU32(buffer, i.persistent != 0 ? 1 : 0);
  WriteF32(buffer, i.depth);
  WriteU32(buffer, i.visible != 0 ? 1 : 0);
  IBuffer_WriteInt32(buffer, i.mask_index);
  WriteU32(buffer, i.solid != 0 ? 1 : 0);
  // The box is brought up to date only when marked stale; without this the four sides could belong
  // to an earlier position. This is a read that can change the instance's cached box.
  if (i.m_bboxDirty != 0) i.ComputeBoundingBox(false);
  // The sides go top, bottom, left, right, and as signed numbers, since an instance may lie at
  // negative coordinates.
  for (int32_t side : {i.m_bbox.top, i.m_bbox.bottom, i.m_bbox.left, i.m_bbox.right}) IBuffer_WriteInt32(buffer, side);

  CSprite* sprite = Sprite_Data(i.sprite_index);
  if (sprite != nullptr) {
    SSpriteInfo info{};
    CSprite_GetInfo(sprite, &info);
    // The scale's sign is kept: a sprite 32 wide at a horizontal scale of -2 is sent as -64.
    WriteF32(buffer, static_cast<float>(info.width) * i.image_xscale);
    WriteF32(buffer, static_cast<float>(info.height) * i.image_yscale);
    WriteF32(buffer, static_cast<float>(info.originX) * i.image_xscale);
    WriteF32(buffer, static_cast<float>(info.originY) * i.image_yscale);
  } else {
    // Stands in for width, height and the two origin fields, so the record keeps its length
    // without a sprite.
    for (int n = 0; n < 4; ++n) WriteF32(buffer, 0.0);
  }
  WritePhysics(buffer, instance);
  WriteU32(buffer, i.timeline_index);
  WriteU32(buffer, i.timeline_running != 0 ? 1 : 0);
  WriteF32(buffer, i.timeline_speed);
  WriteF32(buffer, i.timeline_position);
  WriteU32(buffer, i.timeline_loop != 0 ? 1 : 0);
  // The one field whose presence depends on the game data: with g_LayerFormat set the record is
  // four bytes longer before the variables begin.
  if (g_LayerFormat) WriteF32(buffer, static_cast<float>(i.m_layer));
  Debug_SendInstanceVariables(buffer, instance, true, 100000);
}

// -------------------------------------------------------------- call stack

void Debug_SendCallStack(IBuffer* buffer, VMExec* frame, bool flag) {
  if (!flag) return WriteU32(buffer, kNoStructure);
  // The current arguments come ahead of the count of frames and are not part of it.
  WriteArguments(buffer, g_VMArguments, g_VMArguments != nullptr ? g_VMArgumentCount : 0);
  PatchedCount count(buffer);
  int32_t written = 0;
  for (VMExec* at = frame; at != nullptr; at = at->previous) {
    // The first frame is not written here, because Debug_SendWatchData has already sent its code
    // address, position, self, other and locals. Only the script calls inside it are added below.
    if (at != frame) {
      IBuffer_WriteUInt64(buffer, static_cast<int64_t>(CodeAddress(at->buffer)));
      WriteU32(buffer, at->pc);
      WriteU32(buffer, InstanceId(at->self));
      WriteU32(buffer, InstanceId(at->other));
      WriteArguments(buffer, reinterpret_cast<const uint8_t*>(at->arguments),
                     at->arguments != nullptr ? at->argumentCount : 0);
      Debug_SendVariableMap(buffer, at->locals, true);
      ++written;
    }
    // Calls nested in a frame follow it in the same flat list and share its count: a first frame
    // with 2 call records and one older frame with none give 3.
    written += WriteCallRecords(buffer, at);
  }
  count.Finish(written);
}

// ----------------------------------------------------------- drawing state

void Debug_SendRenderState(IBuffer* buffer, bool include) {
  if (!include) return WriteU32(buffer, 0);
  // The number of words that follow: the 35 state words, then the colour, the alpha and the 3D
  // flag. It must change together with the array's size. A lone 0 means the state was not asked
  // for.
  WriteU32(buffer, 38);
  uint32_t words[35] = {};
  GPUState_GetRenderStateWords(words);
  for (uint32_t word : words) WriteU32(buffer, word);
  // The record carries the device form of the draw colour (0xAARRGGBB with
  // the draw alpha in the top byte) and the alpha as 0 to 255.
  const uint32_t engine = Draw_GetColour();
  float a = Draw_GetAlpha();
  a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  // The fraction is cut off, so an alpha of 0.5 becomes 127. The clamp before it keeps the result
  // within one byte for the shift below.
  const uint32_t alpha = static_cast<uint32_t>(a * 255.0f);
  // The engine keeps red in the low byte, so red and blue change places: 0x0000FF with full alpha
  // becomes 0xFFFF0000.
  const uint32_t colour = (alpha << 24) | ((engine & 0xFFu) << 16) | (engine & 0xFF00u) | ((engine >> 16) & 0xFFu);
  WriteU32(buffer, colour);
  WriteU32(buffer, alpha);
  WriteU32(buffer, g_RenderState.mode3D ? 1 : 0);
}

// ------------------------------------------------------------------ packets

void Debug_SendInstances(IBuffer* buffer, uint32_t options) {
  // Bit 8 of the options selects the globals and bit 1 the instance list, as in
  // Debug_SendWatchData; the structure counts are sent regardless.
  Debug_SendObjectSlots(buffer, (options & 8) != 0);
  Debug_SendDsCounts(buffer);
  Debug_SendInstanceList(buffer, (options & 1) != 0);
}

// The options choose the blocks: 1 instance list, 2 drawing state, 4 surfaces, 8 globals, 16
// locals, 32 the instance's own fields, 64 call stack. A block left out still has its function
// called, which writes the marker the reader needs to find the next one.
void Debug_SendWatchData(IBuffer* buffer, uint32_t options) {
  VMExec* frame = g_VMCurrent;
  if (frame == nullptr) {
    // Takes the place of the code address when no code is running. The position, self, other,
    // locals, instance and call stack are then absent, and the globals come next.
    IBuffer_WriteUInt64(buffer, -1);
  } else {
    IBuffer_WriteUInt64(buffer, static_cast<int64_t>(CodeAddress(frame->buffer)));
    WriteU32(buffer, frame->pc);
    // The form of self and other depends on this setting: typed values when it is on, plain ids
    // when it is off.
    if (g_GcEnabled) {
      for (CInstance* object : {frame->self, frame->other}) {
        SValue value;
        value.v64 = 0;
        value.flags = 0;
        value.kind = VALUE_OBJECT;
        value.obj = object;
        Debug_WriteValue(&value, buffer);
      }
    } else {
      WriteU32(buffer, InstanceId(frame->self));
      WriteU32(buffer, InstanceId(frame->other));
    }
    Debug_SendVariableMap(buffer, frame->locals, (options & 16) != 0);
    CInstance* self = frame->self;
    // The self of running code need not be an instance, and only one of that kind has the built-in
    // fields read below. The word written in either branch says whether they follow.
    if ((options & 32) != 0 && self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) {
      WriteU32(buffer, 1);
      Debug_SendInstanceBuiltins(buffer, self);
    } else {
      WriteU32(buffer, 0);
    }
    Debug_SendCallStack(buffer, frame, (options & 64) != 0);
  }
  Debug_SendObjectSlots(buffer, (options & 8) != 0);
  Debug_SendConsoleText(buffer);
  Debug_SendDsCounts(buffer);
  Debug_SendInstanceList(buffer, (options & 1) != 0);
  Debug_SendRenderState(buffer, (options & 2) != 0);
  Debug_SendSurfaceIds(buffer, (options & 4) != 0);
  Debug_SendPendingMessage(buffer);
}

// ------------------------------------------------------------------- edits

namespace {

bool Replace(SValue* cell, const SValue* value) {
  SValue copy;
  Value_Copy(&copy, value);  // before the free: the value may live in the cell
  // Releases the old content only once the copy holds its own, so storing a cell's value into
  // itself works.
  Value_Free(cell);
  *cell = copy;
  // Copying an array may record the local copy as its owner. That address dies with this function,
  // so the ownership is moved to the cell.
  if (Value_Kind(cell) == VALUE_ARRAY && cell->arr != nullptr && cell->arr->owner == &copy) cell->arr->owner = cell;
  return true;
}

}  // namespace

bool Debug_SetDsListValue(int32_t index, int32_t element, const SValue* value) {
  CDS_List* list = DsList_Get(index);
  if (list == nullptr || element < 0 || element >= CDS_List_Size(list)) return false;
  return Replace(&CDS_List_Values(list)[element], value);
}

bool Debug_SetDsStackValue(int32_t index, int32_t element, const SValue* value) {
  CDS_Stack* stack = DsStack_Get(index);
  if (stack == nullptr) return false;
  const int32_t size = CDS_Stack_Size(stack);
  if (element < 0 || element >= size) return false;
  // Element 0 is the top, matching the order Debug_SendDsStack sends: with size 10 it is index 9
  // of the array.
  return Replace(&CDS_Stack_Values(stack)[size - 1 - element], value);
}

bool Debug_SetDsQueueValue(int32_t index, int32_t element, const SValue* value) {
  CDS_Queue* queue = DsQueue_Get(index);
  if (queue == nullptr) return false;
  const int32_t head = CDS_Queue_Head(queue);
  // Elements count from the head, so the limit is the number of live ones and not the length of
  // the array.
  if (element < 0 || element >= CDS_Queue_Tail(queue) - head) return false;
  return Replace(&CDS_Queue_Values(queue)[head + element], value);
}

bool Debug_SetDsPriorityValue(int32_t index, int32_t element, const SValue* value) {
  CDS_Priority* priority = DsPriority_Get(index);
  if (priority == nullptr || element < 0 || element >= CDS_Priority_Size(priority)) return false;
  // Only the value is replaced; its priority, and with it its place in the order, stays.
  return Replace(&CDS_Priority_Values(priority)[element], value);
}

bool Debug_SetDsMapValue(int32_t index, int32_t entry, const SValue* value) {
  DsMutexGuard lock;
  CDS_Map* map = DsMap_Get(index);
  if (map == nullptr || entry < 0) return false;
  int32_t cursor = 0;
  SValue* key = nullptr;
  SValue* cell = nullptr;
  // Takes entry + 1 steps, since the first step yields entry 0. Running out of entries on the way
  // means there is no such entry.
  for (int32_t n = 0; n <= entry; ++n) {
    if (!CDS_Map_Next(map, &cursor, &key, &cell)) return false;
  }
  return Replace(cell, value);
}

bool Debug_SetDsGridValue(int32_t index, int32_t x, int32_t y, const SValue* value) {
  CDS_Grid* grid = DsGrid_Get(index);
  if (grid == nullptr || x < 0 || y < 0 || x >= CDS_Grid_Width(grid) || y >= CDS_Grid_Height(grid)) return false;
  // Goes through the grid's own setter instead of Replace, so only the bounds are checked here.
  CDS_Grid_SetCell(grid, x, y, value);
  return true;
}

// ------------------------------------------------------ debug_get_callstack

void F_DebugGetCallstack(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The frames are counted first because the result array is laid out at its full length before
  // any text goes in.
  int32_t frames = 0;
  for (SScriptFrame* frame = g_ScriptFrameHead; frame != nullptr; frame = frame->previous) ++frames;
  Value_Free(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
  SValue zero;
  zero.v64 = 0;
  zero.flags = 0;
  zero.kind = VALUE_REAL;
  zero.real = 0.0;
  // One element more than there are frames: the last keeps its 0 and ends the list. Two frames
  // give two texts and a 0; no frames give an array holding just 0.
  for (int32_t i = 0; i <= frames; ++i) Value_ArraySetElement(result, &zero, i);
  int32_t i = 0;
  // Walks from the head through the previous links, so the innermost frame is element 0.
  for (SScriptFrame* frame = g_ScriptFrameHead; frame != nullptr; frame = frame->previous, ++i) {
    TextBuilder text{};
    TextBuilder_AppendString(&text, frame->name != nullptr ? frame->name : "");
    if (frame->line >= 0) {
      TextBuilder_AppendString(&text, ":");
      TextBuilder_AppendInt(&text, frame->line + 1);
    }
    SValue entry;
    entry.v64 = 0;
    entry.flags = 0;
    entry.kind = VALUE_UNDEFINED;
    Value_InitString(&entry, text.buffer != nullptr ? text.buffer : "");
    Value_ArraySetElement(result, &entry, i);
    Value_Free(&entry);
    TextBuilder_Free(&text);
  }
}
