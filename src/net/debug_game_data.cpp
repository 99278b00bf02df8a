// The game-structure packet the debugger asks for once when it attaches:
// every code object with its bytecode, the objects with their handlers, the
// scripts, the names of functions and variables, the rooms' creation code
// and the timelines. With it the debugger maps source positions to bytecode
// addresses and names the ids it receives later.
#include "net/debug_game_data.h"

#include <algorithm>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/instance_lists.h"
#include "core/variables.h"
#include "data/object.h"
#include "data/room.h"
#include "data/script.h"
#include "data/timeline.h"
#include "net/profiler.h"

namespace {

// Each tag is four ASCII characters packed from the high byte down, so 0x5645525F is VER_.
// DebugWriter sends the low byte first, which puts 5F 52 45 56 on the wire.
constexpr uint32_t kTagVersion = 0x5645525F;
constexpr uint32_t kTagCode = 0x434F4445;
constexpr uint32_t kTagObjects = 0x4F424A5F;
constexpr uint32_t kTagScripts = 0x53435254;
constexpr uint32_t kTagNames = 0x46554E43;
constexpr uint32_t kTagRoomCode = 0x43434F44;
constexpr uint32_t kTagTimelines = 0x544D4C4E;
constexpr uint32_t kStructureVersion = 8;

// The address of a code object's bytecode (0 without bytecode), as a full
// 64-bit value.
uint64_t BytecodeAddress(const CCode* code) {
  // Each link in the chain may be absent, and 0 then stands for "no bytecode". WriteScripts relies
  // on this: a non-zero result also proves that the code pointer itself is not null.
  if (code == nullptr || code->m_buffer == nullptr || code->m_buffer->m_code == nullptr) return 0;
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(code->m_buffer->m_code));
}

// Counts written ahead of a list whose length is known only afterwards.
class CountPatch {
 public:
  // Remembers the place as an offset and not as a pointer, because the writer's vector may move
  // its bytes as it grows. The count stays 0 until Done is called, so each patch needs its Done
  // after the last entry.
  explicit CountPatch(DebugWriter& out) : m_out(out), m_at(out.Size()) { out.U32(0); }
  void Done(uint32_t count) { m_out.PatchU32(m_at, count); }

 private:
  DebugWriter& m_out;
  size_t m_at;
};

void WriteCode(DebugWriter& out) {
  // The count goes out first, so it must equal the length of the list walked below; entries serves
  // the log line.
  out.U32(static_cast<uint32_t>(g_CodeListCount));
  uint32_t entries = 0;
  for (const CCode* code = g_CodeList; code != nullptr; code = code->m_next, ++entries) {
    out.U32(static_cast<uint32_t>(code->m_codeIndex));
    out.String(code->m_name);
    if (code->m_codeOffset != 0) {
      out.U32(0);  // it starts inside another body, which carries the bytes
    } else if (code->m_buffer != nullptr && code->m_buffer->m_code != nullptr) {
      out.Block(code->m_buffer->m_code, static_cast<uint32_t>(code->m_buffer->m_size));
    } else {
      // Writes a zero size without bytes, yet Block still pads the packet to a multiple of four,
      // as it does after real bytecode.
      out.Block(nullptr, 0);
    }
  }
  g_RunnerLog->Output("%d code buffers added (%d)\n", static_cast<int32_t>(entries), static_cast<int32_t>(out.Size()));
}

void WriteObjects(DebugWriter& out) {
  CountPatch count(out);
  uint32_t written = 0;
  const int32_t objects = Object_NextIndex();
  for (int32_t index = 0; index < objects; ++index) {
    const CObject* object = Object_FindByIndex(index);
    // Indices may have gaps, which is why the index is written with each object and the count is
    // patched at the end.
    if (object == nullptr) continue;
    ++written;
    out.U32(static_cast<uint32_t>(index));
    out.U32(object->m_flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT));
    out.U32(static_cast<uint32_t>(object->m_spriteIndex));
    out.U32(static_cast<uint32_t>(object->m_maskIndex));
    out.U32(static_cast<uint32_t>(object->m_depth));
    out.U32(static_cast<uint32_t>(object->m_parentIndex));
    out.String(object->m_name);
    // Every event type gets a handler count, even when it is 0, since the type itself is not
    // written and follows from the position.
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
      const SEventList& list = object->m_events[type];
      CountPatch handlers(out);
      uint32_t present = 0;
      for (int32_t number = 0; number < list.count; ++number) {
        const CEvent* event = list.events != nullptr ? list.events[number] : nullptr;
        // A list is sparse. With count 5 and handlers at 0 and 3, the packet holds the count 2 and
        // then the entries numbered 0 and 3.
        if (event == nullptr || !event->IsPresent()) continue;
        ++present;
        out.U32(static_cast<uint32_t>(number));
        // A handler without code keeps the full entry layout: index -1, address 0 and the text
        // "<null>".
        out.U32(static_cast<uint32_t>(event->m_code != nullptr ? event->m_code->m_codeIndex : -1));
        out.U64(BytecodeAddress(event->m_code));
        out.String(event->m_code != nullptr ? event->m_code->m_name : nullptr);
      }
      handlers.Done(present);
    }
  }
  count.Done(written);
}

void WriteScripts(DebugWriter& out) {
  CountPatch count(out);
  uint32_t written = 0;
  const int32_t scripts = Script_Count();
  for (int32_t index = 0; index < scripts; ++index) {
    const CScript* script = Script_GetByIndex(index);
    if (script == nullptr) continue;
    ++written;
    const CCode* code = script->GetCode();
    // Compiled scripts have a code index and no bytecode (address 0).
    const bool hasCode = code != nullptr || script->m_codeEntry != nullptr;
    const int32_t codeIndex = hasCode ? script->m_codeIndex : -1;
    out.U32(static_cast<uint32_t>(codeIndex));
    // The entry's length depends on the index: a negative one is followed directly by the name,
    // without the two addresses.
    if (codeIndex >= 0) {
      const uint64_t address = BytecodeAddress(code);
      out.U64(address);
      // The first address is the start of the body, the second is where this script begins in it.
      // A body at 0x1000 with offset 0x40 gives 0x1000 and 0x1040.
      out.U64(address != 0 ? address + code->m_codeOffset : 0);
    }
    out.String(script->m_name);
  }
  count.Done(written);
}

void WriteNames(DebugWriter& out) {
  out.U32(static_cast<uint32_t>(g_BuiltinFunctionCount));
  // Function ids are not sent; a name's position in the list is its id.
  for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id) out.String(Function_GetName(id));
  if (!g_LayerFormat) {
    int32_t named = 0;
    for (int32_t id = 0; id < g_BuiltinVariableCount; ++id)
      if (Variable_BuiltIn_GetName(id) != nullptr) ++named;
    out.U32(static_cast<uint32_t>(named));
    for (int32_t id = 0; id < named; ++id) out.String(Variable_BuiltIn_GetName(id));
  }
  {
    CountPatch count(out);
    uint32_t written = 0;
    // Slots without a name are skipped, so each name carries its slot number.
    for (int32_t slot = 0; slot < Variable_GlobalCount(); ++slot) {
      const char* name = Variable_GlobalNameAt(slot);
      if (name == nullptr) continue;
      ++written;
      out.S32(slot);
      out.String(name);
    }
    count.Done(written);
  }
  {
    CountPatch count(out);
    uint32_t written = 0;
    for (int32_t slot = 0; slot < Variable_InstanceSlotCount(); ++slot) {
      const char* name = Variable_InstanceNameAt(slot);
      if (name == nullptr) continue;
      ++written;
      // Instance variables are numbered from 100000 and locals from 200000, which tells them apart
      // from the global slots: instance slot 7 is sent as 100007.
      out.S32(100000 + slot);
      out.String(name);
    }
    count.Done(written);
  }
  const int32_t lists = Variable_CodeLocalsCount();
  out.U32(static_cast<uint32_t>(lists));
  for (int32_t list = 0; list < lists; ++list) {
    const char* codeName = nullptr;
    int32_t locals = 0;
    const char* const* names = nullptr;
    Variable_CodeLocalsAt(list, &codeName, &locals, &names);
    out.String(codeName);
    out.U32(static_cast<uint32_t>(locals));
    for (int32_t j = 0; j < locals; ++j) {
      // Numbering starts again at 200000 for each code object, so a local's id has a meaning only
      // together with the code name written before it.
      out.S32(200000 + j);
      out.String(names != nullptr ? names[j] : nullptr);
    }
  }
  if (!g_LayerFormat) {
    out.U64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(g_GameCodeData.stringOffsets)));
    out.U32(static_cast<uint32_t>(g_GameCodeData.stringCount));
    for (int32_t i = 0; i < g_GameCodeData.stringCount; ++i) {
      const char* text = Code_GetString(i);
      // Null and empty strings both go out as "<null>"; each index still has an entry, so
      // positions match string indices.
      out.String(text != nullptr && text[0] != '\0' ? text : nullptr);
    }
  }
}

void WriteRoomCode(DebugWriter& out) {
  const int32_t rooms = Room_Count();
  out.U32(static_cast<uint32_t>(rooms));
  for (int32_t index = 0; index < rooms; ++index) {
    const CRoom* room = Room_Data(index);
    // A room that is null still gets an entry, with "<null>" as its name, no code and no
    // instances, so that the position in the list remains the room index.
    out.String(room != nullptr ? room->m_name : nullptr);
    const CCode* code = room != nullptr ? room->m_code : nullptr;
    if (code != nullptr) {
      out.U32(static_cast<uint32_t>(code->m_codeIndex));
      out.U64(BytecodeAddress(code));
    } else {
      // Only the index -1 is written here; no address follows it, unlike in the branch above.
      out.U32(0xFFFFFFFF);
    }
    CountPatch count(out);
    uint32_t written = 0;
    const SRoomRecordList* placed = room != nullptr ? room->m_recordInstances : nullptr;
    for (uint32_t i = 0; placed != nullptr && i < placed->count; ++i) {
      const auto record = RoomRecord_Read<SRoomInstanceRecord>(placed->items[i]);
      // Placed instances without creation code are left out, and the patched count covers just
      // those written.
      if (record.id < 0 || record.creationCode < 0) continue;
      const CCode* creation = Code_GetByIndex(record.creationCode);
      if (creation == nullptr || creation->m_codeIndex == -1) continue;
      ++written;
      out.U32(static_cast<uint32_t>(creation->m_codeIndex));
      out.U64(BytecodeAddress(creation));
      // The debug information's instance names are not kept apart.
      out.String(nullptr);
      out.U32(static_cast<uint32_t>(record.id));
    }
    count.Done(written);
  }
}

void WriteTimelines(DebugWriter& out) {
  const int32_t timelines = TimeLine_Count();
  out.U32(static_cast<uint32_t>(timelines));
  for (int32_t index = 0; index < timelines; ++index) {
    out.String(TimeLine_Name(index));
    const CTimeLine* timeline = TimeLine_Data(index);
    // Times and events are parallel arrays, and the smaller count keeps both reads in range: 5
    // times and 4 events give 4 moments.
    const int32_t moments = timeline != nullptr ? std::min(timeline->m_timeCount, timeline->m_eventCount) : 0;
    out.U32(static_cast<uint32_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const TimeLineEntry entry = timeline->m_events[m];
      // An entry that refers to a script has no event object, so it is sent with its time, code
      // index -1 and address 0.
      const CEvent* event = TimeLine_IsScriptEntry(entry) ? nullptr : TimeLine_EntryEvent(entry);
      const CCode* code = event != nullptr ? event->m_code : nullptr;
      out.U32(static_cast<uint32_t>(timeline->m_times[m]));
      out.U32(static_cast<uint32_t>(code != nullptr ? code->m_codeIndex : -1));
      out.U64(BytecodeAddress(code));
    }
  }
}

}  // namespace

// Builds the whole packet, header included, so the caller sends it without Reply. The sections
// follow one another without lengths of their own, so a reader has to parse each one exactly to
// find the next tag.
std::vector<uint8_t> Debug_BuildGameStructure() {
  DebugWriter out;
  out.bytes.reserve(65536);
  out.U32(kDebugMagic);
  out.U32(0);
  out.U32(2);
  out.U32(kTagVersion);
  out.U32(kStructureVersion);
  out.U32(static_cast<uint32_t>(profiler::kThisOsType));
  out.U32(kTagCode);
  WriteCode(out);
  out.U32(kTagObjects);
  WriteObjects(out);
  out.U32(kTagScripts);
  WriteScripts(out);
  out.U32(kTagNames);
  WriteNames(out);
  out.U32(kTagRoomCode);
  WriteRoomCode(out);
  out.U32(kTagTimelines);
  WriteTimelines(out);
  // Fills the size slot left as 0 after the four magic bytes; the total includes the header.
  out.PatchU32(4, static_cast<uint32_t>(out.Size()));
  g_RunnerLog->Output("Debug_SendGameStructure: packet size %d\n", static_cast<int32_t>(out.Size()));
  return std::move(out.bytes);
}
