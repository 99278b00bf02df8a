/*
 * Runs script calls that were queued as flat runs of values in a ds_queue. Under one lock, the
 * drain takes a script index, a count and that many arguments, executes the script, and frees the
 * arguments and the result before it looks for the next call. The mutex has to be initialised
 * before the first drain.
 */
#include "net/async_calls.h"

#include <cmath>
#include <vector>

#include "core/error_report.h"
#include "core/function_call.h"
#include "core/instance_link.h"
#include "core/threads.h"
#include "core/value.h"
#include "storage/ds_functions.h"

int32_t g_ScriptCallQueue = -1;

namespace {

Mutex s_callsMutex;

bool IsNumber(const SValue& value) { return Value_Kind(&value) == VALUE_REAL; }

}  // namespace

void Async_InitScriptCalls() {
  if (s_callsMutex.m_pSection == nullptr) Mutex_Init(&s_callsMutex, "comsvdlcallbacks");
}

void Async_DrainScriptCalls() {
  Mutex_Lock(&s_callsMutex);
  const int32_t queue = g_ScriptCallQueue;
  while (queue != -1 && DsQueue_Size(queue) > 0) {
    SValue head{};
    DsQueue_Dequeue(queue, &head);
    // The negated comparison also drops NaN, which has no valid conversion to an integer.
    if (!IsNumber(head) || !(head.real >= 0.0)) {
      Value_Free(&head);
      continue;
    }
    const int32_t script = static_cast<int32_t>(head.real);
    SValue count{};
    DsQueue_Dequeue(queue, &count);
    const double wanted = IsNumber(count) ? std::trunc(count.real) : 0.0;
    Value_Free(&count);
    // A count the queue cannot hold takes what is there.
    const int32_t available = DsQueue_Size(queue);
    // With 5 wanted and 3 left, n is 3; a non-numeric count gives 0 arguments.
    const int32_t n = wanted > 0.0 ? (wanted < available ? static_cast<int32_t>(wanted) : available) : 0;
    std::vector<SValue> args(static_cast<size_t>(n));
    for (SValue& arg : args) DsQueue_Dequeue(queue, &arg);
    SArrayRow row{n, n > 0 ? args.data() : nullptr};
    SValue result{};
    Script_Execute(script, nullptr, nullptr, n, &result, &row);
    for (SValue& arg : args) Value_Free(&arg);
    Value_Free(&result);
    if (g_ErrorRaised) {
      Error_ShowLast();
      g_ErrorRaised = false;
    }
  }
  Mutex_Unlock(&s_callsMutex);
}
