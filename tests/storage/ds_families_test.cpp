// The stack, queue, priority-queue, map and grid built-ins through the
// registry, their write and read built-ins, the grid cell accessors around
// a switch of the run-time checks, and the services other subsystems and
// compiled code call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/ds_link.h"
#include "storage/ds_functions.h"
#include "storage/ds_grid.h"
#include "storage/ds_map.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"
#include "support/console_capture.h"
#include "support/ds_builtins_fixture.h"
#include "support/ds_text_golden.h"
#include "support/value_builders.h"

namespace ds_families_test {

namespace {

using test_support::ConsoleCapture;

using DsFamilies = DsBuiltins;

// Script numbers are doubles, so the indices, coordinates and counts below pass through here as
// well as plain values.
SValue N(double number) { return MakeReal(number); }

// Checks registration order through the ids: the first name of each family must have a higher id
// than the family before it.
TEST_F(DsFamilies, RowsComeInTheirFamiliesOrder) {
  const char* firsts[] = {"ds_set_precision", "ds_stack_create", "ds_queue_create", "ds_list_create",
                          "ds_map_create",    "ds_priority_create", "ds_grid_create"};
  // Starting at -1 lets an id of 0 pass the first comparison; a name whose look-up fails stops the
  // test at the ASSERT before its id is compared.
  int32_t previous = -1;
  for (const char* name : firsts) {
    int32_t id = -1;
    ASSERT_TRUE(Function_ResolveName(name, &id)) << name;
    EXPECT_GT(id, previous) << name;
    previous = id;
  }
  // The loop leaves the id of ds_grid_create in previous. A distance of 39 counts 40 rows with
  // both ends included, so a row added or dropped between the two names shows up here.
  int32_t last = -1;
  ASSERT_TRUE(Function_ResolveName("ds_grid_sort", &last));
  EXPECT_EQ(last - previous, 39) << "40 grid rows";
}

TEST_F(DsFamilies, StacksAndQueues) {
  const double stack = Number("ds_stack_create");
  // One call pushes several values in argument order, so 3 ends on top and the pops give 3, 2, 1.
  Call("ds_stack_push", {N(stack), N(1), N(2), N(3)});
  EXPECT_EQ(Number("ds_stack_top", {N(stack)}), 3);
  std::vector<double> popped;
  for (int i = 0; i < 3; ++i) popped.push_back(Number("ds_stack_pop", {N(stack)}));
  EXPECT_EQ(popped, (std::vector<double>{3, 2, 1}));
  // Popping an empty stack gives undefined and counts as no error; the empty report further down
  // covers this call too.
  EXPECT_EQ(Value_Kind(Call("ds_stack_pop", {N(stack)})->get()), VALUE_UNDEFINED);
  EXPECT_EQ(Number("ds_stack_empty", {N(stack)}), 1);

  const double queue = Number("ds_queue_create");
  Call("ds_queue_enqueue", {N(queue), N(1), N(2)});
  EXPECT_EQ(Number("ds_queue_head", {N(queue)}), 1);
  EXPECT_EQ(Number("ds_queue_tail", {N(queue)}), 2);
  EXPECT_EQ(Number("ds_queue_dequeue", {N(queue)}), 1);
  EXPECT_EQ(Number("ds_queue_size", {N(queue)}), 1);
  // The queue holds just 2 at this point. Clearing the source after the copy and still dequeuing 2
  // from the copy shows that the two do not share elements.
  const double copy = Number("ds_queue_create");
  Call("ds_queue_copy", {N(copy), N(queue)});
  Call("ds_queue_clear", {N(queue)});
  EXPECT_EQ(Value_Kind(Call("ds_queue_head", {N(queue)})->get()), VALUE_UNDEFINED);
  EXPECT_EQ(Number("ds_queue_dequeue", {N(copy)}), 2);
  EXPECT_TRUE(Reported().empty());

  // Nothing to push is an error; nothing to enqueue is not.
  Call("ds_stack_push", {N(stack)});
  // Reported() hands back the messages gathered since its last call and empties the list, so each
  // expectation covers just the calls after the previous one.
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));
  Call("ds_queue_enqueue", {N(queue)});
  // With no values given, even the missing queue 99 goes unreported.
  Call("ds_queue_enqueue", {N(99)});
  EXPECT_TRUE(Reported().empty());
  // Unlike lists and maps, destroying a free slot is an error.
  Call("ds_queue_destroy", {N(queue)});
  // The first destroy of each structure succeeds and the second finds a free slot, so four calls
  // leave two messages.
  Call("ds_queue_destroy", {N(queue)});
  Call("ds_stack_destroy", {N(stack)});
  Call("ds_stack_destroy", {N(stack)});
  EXPECT_EQ(Reported(), (std::vector<std::string>(2, kMissing)));
}

// Follows two strings through a priority queue, first with a at 5 and b at 1, then with a moved
// below b, and ends on what an empty queue returns.
TEST_F(DsFamilies, PriorityQueues) {
  const double p = Number("ds_priority_create");
  TestValue a("a"), b("b");
  Call("ds_priority_add", {N(p), a.value, N(5)});
  Call("ds_priority_add", {N(p), b.value, N(1)});
  EXPECT_EQ(Text("ds_priority_find_min", {N(p)}), "b");
  EXPECT_EQ(Text("ds_priority_find_max", {N(p)}), "a");
  EXPECT_EQ(Number("ds_priority_find_priority", {N(p), a.value}), 5);
  // A value that is not in the queue has no priority: the result is undefined, without a report.
  EXPECT_EQ(Value_Kind(Call("ds_priority_find_priority", {N(p), N(7)})->get()), VALUE_UNDEFINED);
  // Dropping a from 5 to 0 puts it below b at 1, so the next delete_min must return a although b
  // was the minimum before.
  Call("ds_priority_change_priority", {N(p), a.value, N(0)});
  EXPECT_EQ(Text("ds_priority_delete_min", {N(p)}), "a");
  Call("ds_priority_delete_value", {N(p), b.value});
  EXPECT_EQ(Number("ds_priority_size", {N(p)}), 0);
  // The delete built-ins return the number 0 on an empty queue while find_min returns undefined.
  // Scripts can tell the two apart, so the difference has to be kept.
  EXPECT_EQ(Number("ds_priority_delete_min", {N(p)}), 0) << "an empty queue gives the number 0";
  EXPECT_EQ(Number("ds_priority_delete_max", {N(p)}), 0);
  EXPECT_EQ(Value_Kind(Call("ds_priority_find_min", {N(p)})->get()), VALUE_UNDEFINED);
  EXPECT_TRUE(Reported().empty());
}

// Every kind's write and read built-ins, and the legacy argument: only a
// third argument counts, as an integer above 0 (a bool for priority queues).
TEST_F(DsFamilies, WriteAndReadBuiltins) {
  // Collects what the read built-ins log. The round trips must leave it empty, and the damaged
  // text further down must add exactly one message.
  ConsoleCapture log;
  for (const char* kind : {"stack", "queue", "list", "map", "priority", "grid"}) {
    const std::string prefix = std::string("ds_") + kind;
    // A grid needs its width and height at creation; the other kinds are created here without
    // arguments.
    const double index = kind == std::string("grid") ? Number("ds_grid_create", {N(2), N(1)})
                                                     : Number((prefix + "_create").c_str());
    const std::string text = Text((prefix + "_write").c_str(), {N(index)});
    EXPECT_FALSE(text.empty()) << kind;
    // The target grid starts as 1 by 1 while the source is 2 by 1, so reading has to take over the
    // source's size for the second write to give the same text.
    const double other = kind == std::string("grid") ? Number("ds_grid_create", {N(1), N(1)})
                                                     : Number((prefix + "_create").c_str());
    TestValue textValue(text.c_str());
    Call((prefix + "_read").c_str(), {N(other), textValue.value});
    EXPECT_EQ(Text((prefix + "_write").c_str(), {N(other)}), text) << kind;
  }
  EXPECT_EQ(log.text, "");
  TestValue broken("2E01");
  // List 0 is one the loop above created, so the index is valid and the text alone is at fault.
  // That goes to the log and not to the error report.
  Call("ds_list_read", {N(0), broken.value});
  EXPECT_EQ(log.text, "ds_list_read: the text is not a list or is damaged - nothing was read\n");
  // Leaving out the text altogether adds no error report either.
  Call("ds_list_read", {N(0)});
  EXPECT_TRUE(Reported().empty());

  // One stack record under the legacy rules: kind 1, a double, the string hi.
  using namespace ds_golden;
  // Read under the current rules, the string's length is the double's first
  // four bytes: an empty string.
  const std::string record = I32(1) + F64(0) + I32(2) + Bytes("hi");
  // Both texts are built from the same record bytes, once for the stack and twice for the priority
  // queue, so the results below differ through the flag and not through the data.
  TestValue stackText((I32(102) + I32(1) + record).c_str());
  TestValue priorityText((I32(502) + I32(1) + record + record).c_str());
  const double stack = Number("ds_stack_create");
  const double priority = Number("ds_priority_create");
  // The flag is cut to an integer here: 0.7 becomes 0 and leaves the legacy rules off, while 1 in
  // the next read turns them on and yields hi.
  Call("ds_stack_read", {N(stack), stackText.value, N(0.7)});
  EXPECT_EQ(Text("ds_stack_top", {N(stack)}), "") << "0.7 is 0 as an integer: the current records";
  Call("ds_stack_read", {N(stack), stackText.value, N(1)});
  EXPECT_EQ(Text("ds_stack_top", {N(stack)}), "hi");
  // With four arguments the 1 in third place is ignored, so the record is read under the current
  // rules again.
  Call("ds_stack_read", {N(stack), stackText.value, N(1), N(1)});
  EXPECT_EQ(Text("ds_stack_top", {N(stack)}), "") << "the flag counts only as a third of three";
  // The same 0.7 that left the stack on the current rules selects the legacy ones here, because
  // this built-in converts the flag to a bool.
  Call("ds_priority_read", {N(priority), priorityText.value, N(0.7)});
  EXPECT_EQ(Text("ds_priority_find_min", {N(priority)}), "hi") << "0.7 is true as a bool";
}

// Pins the return values of the map writers, which differ between add, replace, set_post and
// set_pre and depend on whether the key was there.
TEST_F(DsFamilies, MapAddSetReplaceAndTheirResults) {
  const double m = Number("ds_map_create");
  TestValue a("a"), b("b"), c("c");
  EXPECT_EQ(Number("ds_map_add", {N(m), a.value, N(1)}), 1);
  // Adding an existing key returns 0 and keeps the old value, which is why the look-up after it
  // still finds 1.
  EXPECT_EQ(Number("ds_map_add", {N(m), a.value, N(2)}), 0);
  EXPECT_EQ(Number("ds_map_find_value", {N(m), a.value}), 1);
  // Replace stores the value either way, and its result tells whether the key existed: b is
  // created with 3 and gives 0, then goes from 3 to 4 and gives 1.
  EXPECT_EQ(Number("ds_map_replace", {N(m), b.value, N(3)}), 0);
  EXPECT_EQ(Number("ds_map_replace", {N(m), b.value, N(4)}), 1);
  // set_post returns the old value, 1 for a. For c, which has no old value, it returns the new
  // one, 5.
  EXPECT_EQ(Number("ds_map_set_post", {N(m), a.value, N(5)}), 1);
  EXPECT_EQ(Number("ds_map_set_post", {N(m), c.value, N(5)}), 5);
  EXPECT_EQ(Number("ds_map_set_pre", {N(m), c.value, N(6)}), 6);
  // The result is set although map 99 is missing, and the call still reports. It accounts for the
  // single message expected at the end of the test.
  EXPECT_EQ(Number("ds_map_set_pre", {N(99), c.value, N(6)}), 6) << "set before the map is looked at";
  Call("ds_map_set", {N(m), c.value, N(7)});
  EXPECT_EQ(Number("ds_map_find_value", {N(m), c.value}), 7);
  EXPECT_EQ(Value_Kind(Call("ds_map_find_value", {N(m), N(42)})->get()), VALUE_UNDEFINED);
  EXPECT_EQ(Number("ds_map_exists", {N(m), b.value}), 1);
  Call("ds_map_delete", {N(m), b.value});
  EXPECT_EQ(Number("ds_map_exists", {N(m), b.value}), 0);
  // The keys a and c remain once b is deleted.
  EXPECT_EQ(Number("ds_map_size", {N(m)}), 2);
  const double copy = Number("ds_map_create");
  Call("ds_map_copy", {N(copy), N(m)});
  Call("ds_map_clear", {N(m)});
  EXPECT_EQ(Number("ds_map_empty", {N(m)}), 1);
  EXPECT_EQ(Number("ds_map_size", {N(copy)}), 2);
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));
}

// Follows marked children in a map: how their indices are checked on adding, which values are
// refused, and what goes when the parent is destroyed.
TEST_F(DsFamilies, MapMarksAndWhatTheyRefuse) {
  const double m = Number("ds_map_create");
  const double list2 = [&] {
    NewList();
    NewList();
    return NewList();
  }();
  // Three lists exist so that index 2 is live: 2.9 is cut to 2 for the existence check while the
  // stored number stays 2.9.
  ASSERT_EQ(list2, 2);
  TestValue a("a"), b("b"), c("c");
  EXPECT_EQ(Number("ds_map_add_list", {N(m), a.value, N(2.9)}), 1);
  const SDsMapEntry* entry = g_DsMaps.Get(0)->Find(a.get());
  EXPECT_EQ(entry->value.kind, VALUE_MARK_LIST);
  EXPECT_EQ(entry->value.real, 2.9) << "the number keeps its fraction";
  // The stored entry keeps its mark; the script receives a plain real that it can copy without
  // passing the mark on.
  std::unique_ptr<TestValue> found = Call("ds_map_find_value", {N(m), a.value});
  EXPECT_EQ(found->value.kind, VALUE_REAL) << "handed back without the mark";

  // A value with a mark, a string, or no list: refused.
  EXPECT_EQ(Number("ds_map_add_list", {N(m), b.value, MakeReal(2, VALUE_REAL | VALUE_MARK_LIST)}), 0);
  // No list 9 exists. The refused calls store nothing under b, which the first replace_list below
  // relies on.
  EXPECT_EQ(Number("ds_map_add_list", {N(m), b.value, N(9)}), 0);
  EXPECT_EQ(Number("ds_map_add_map", {N(m), b.value, N(9)}), 0);
  // A map cannot become its own marked child through replace. The message is separate from the one
  // for an index that names no map.
  EXPECT_EQ(Number("ds_map_replace_map", {N(m), b.value, N(m)}), 0);
  EXPECT_EQ(Reported(), (std::vector<std::string>{"Invalid list index for value", "Invalid list index for value",
                                                  "Invalid map index for value",
                                                  "Unable to use same map for replace"}));
  // replace_list reads an integer from any kind; a number keeps its value.
  TestValue two("2");
  // Returns 0 because b was not in the map yet. The string is turned into the number 2 on storing,
  // and the next call finds b and returns 1.
  EXPECT_EQ(Number("ds_map_replace_list", {N(m), b.value, two.value}), 0);
  EXPECT_EQ(g_DsMaps.Get(0)->Find(b.get())->value.kind, VALUE_MARK_LIST);
  EXPECT_EQ(g_DsMaps.Get(0)->Find(b.get())->value.real, 2);
  EXPECT_EQ(Number("ds_map_replace_list", {N(m), b.value, N(1.5)}), 1);
  EXPECT_EQ(g_DsMaps.Get(0)->Find(b.get())->value.real, 1.5);

  // A map added as a marked child goes with its parent.
  const double child = Number("ds_map_create");
  EXPECT_EQ(Number("ds_map_add_map", {N(m), c.value, N(child)}), 1);
  // Destroying m follows the marks: a holds 2.9 and so takes list 2 with it, and c takes the child
  // map.
  Call("ds_map_destroy", {N(m)});
  EXPECT_EQ(Number("ds_exists", {N(child), N(DS_TYPE_MAP)}), 0);
  EXPECT_EQ(Number("ds_exists", {N(2), N(DS_TYPE_LIST)}), 0) << "list 2 went too";
  Call("ds_map_destroy", {N(m)});
  EXPECT_TRUE(Reported().empty()) << "a free slot inside the table is passed over";
  // Index 40 lies beyond the table and is reported, unlike the freed slot of m just before.
  Call("ds_map_destroy", {N(40)});
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));
}

// Walks a map by key in both directions, then checks the bucket count that the optional creation
// argument leads to.
TEST_F(DsFamilies, MapWalksAndBucketCounts) {
  const double m = Number("ds_map_create");
  for (int key = 1; key <= 3; ++key) Call("ds_map_add", {N(m), N(key), N(key * 10)});
  std::vector<double> walked;
  std::unique_ptr<TestValue> key = Call("ds_map_find_first", {N(m)});
  // The walk ends on an undefined key. Each step passes the current key back in, so the key must
  // still be in the map when find_next is called.
  while (Value_Kind(key->get()) != VALUE_UNDEFINED) {
    walked.push_back(key->value.real);
    key = Call("ds_map_find_next", {N(m), key->value});
  }
  // The walk promises no particular order, so the keys are sorted before they are compared.
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<double>{1, 2, 3}));
  std::unique_ptr<TestValue> first = Call("ds_map_find_first", {N(m)});
  // Stepping back from the first key or on from the last gives undefined and does not wrap around.
  EXPECT_EQ(Value_Kind(Call("ds_map_find_previous", {N(m), first->value})->get()), VALUE_UNDEFINED);
  std::unique_ptr<TestValue> last = Call("ds_map_find_last", {N(m)});
  EXPECT_EQ(Value_Kind(Call("ds_map_find_next", {N(m), last->value})->get()), VALUE_UNDEFINED);

  // A bucket count is rounded up to a power of two; below 1 it is 256.
  const std::vector<std::pair<double, int32_t>> sizes = {{16, 16}, {100, 128}, {0, 256}, {-5, 256}};
  // For example, 100 is raised to 128, 16 is a power of two already and stays, and 0 and -5 fall
  // back to 256.
  for (const auto& [asked, buckets] : sizes) {
    const double sized = Number("ds_map_create", {N(asked)});
    EXPECT_EQ(g_DsMaps.Get(static_cast<int32_t>(sized))->BucketCount(), buckets) << asked;
  }
  // The 16 is ignored as soon as a second argument follows it, so the map gets the default count.
  EXPECT_EQ(g_DsMaps.Get(static_cast<int32_t>(Number("ds_map_create", {N(16), N(1)})))->BucketCount(), 256)
      << "two arguments ask for nothing";
}

// Runs the grid built-ins over one small grid whose contents carry on from step to step, so the
// order of the calls matters to the expected values.
TEST_F(DsFamilies, GridBuiltins) {
  ConsoleCapture console(g_DebugConsole);
  const double g = Number("ds_grid_create", {N(5), N(5)});
  // A disk of radius 1 around (2,2) sets five cells to 1. The others start at 0, which makes the
  // sum of the whole grid 5.
  Call("ds_grid_set_disk", {N(g), N(2), N(2), N(1), N(1)});
  EXPECT_EQ(Number("ds_grid_get_sum", {N(g), N(0), N(0), N(4), N(4)}), 5) << "the centre and its four neighbours";
  // No cell holds 7, and a failed search gives -1 as its coordinate.
  EXPECT_EQ(Number("ds_grid_value_x", {N(g), N(0), N(0), N(4), N(4), N(7)}), -1);
  // The corners come in reverse order and are still accepted: cells (3,3) to (4,4) become 2, so a
  // search for 2 finds row 3 first.
  Call("ds_grid_set_region", {N(g), N(4), N(4), N(3), N(3), N(2)});
  EXPECT_EQ(Number("ds_grid_get_max", {N(g), N(0), N(0), N(4), N(4)}), 2);
  EXPECT_EQ(Number("ds_grid_value_y", {N(g), N(0), N(0), N(4), N(4), N(2)}), 3);
  TestValue a("a"), bText("b");
  Call("ds_grid_set", {N(g), N(0), N(0), a.value});
  // Adding a string to a string cell joins the two, a and b becoming ab.
  Call("ds_grid_add", {N(g), N(0), N(0), bText.value});
  EXPECT_EQ(Text("ds_grid_get", {N(g), N(0), N(0)}), "ab");
  // set_post returns the old content, ab, and leaves 3 in the cell; set_pre then stores 4 and
  // returns that. Doubling it gives the 8 that the resize must keep.
  EXPECT_EQ(Text("ds_grid_set_post", {N(g), N(0), N(0), N(3)}), "ab");
  EXPECT_EQ(Number("ds_grid_set_pre", {N(g), N(0), N(0), N(4)}), 4);
  Call("ds_grid_multiply", {N(g), N(0), N(0), N(2)});
  EXPECT_EQ(Number("ds_grid_get", {N(g), N(0), N(0)}), 8);
  Call("ds_grid_resize", {N(g), N(3), N(2)});
  EXPECT_EQ(Number("ds_grid_width", {N(g)}), 3);
  EXPECT_EQ(Number("ds_grid_height", {N(g)}), 2);
  EXPECT_EQ(Number("ds_grid_get", {N(g), N(0), N(0)}), 8);
  const double other = Number("ds_grid_create", {N(2), N(2)});
  // Copies cells (0,0) to (1,1) of g to position (1,0). The 8 lands in (1,0), and the column that
  // would fall outside the 2 wide target is dropped without a message.
  Call("ds_grid_set_grid_region", {N(other), N(g), N(0), N(0), N(1), N(1), N(1), N(0)});
  EXPECT_EQ(Number("ds_grid_get", {N(other), N(1), N(0)}), 8);
  // The width is 3, so x = 3 is the first column outside. Bad coordinates go to the debug console
  // and not to the error report.
  Call("ds_grid_add", {N(g), N(3), N(0), N(1)});
  EXPECT_EQ(console.text, "Grid 0, index out of bounds writing [3,0] - size is [3,2]\n");
  EXPECT_TRUE(Reported().empty());

  // A size below 1 ends the game; a missing grid is 0 wide.
  Call("ds_grid_resize", {N(g), N(0), N(2)});
  EXPECT_EQ(errors.messages, (std::vector<std::string>{"Error: Can not resize a grid with a dimension of <=0\n"}));
  EXPECT_EQ(errors.fatal, (std::vector<bool>{true}));
  // Drops the fatal message just checked, so that the last expectation counts the two missing-grid
  // reports alone.
  Reported();
  Call("ds_grid_destroy", {N(g)});
  EXPECT_EQ(Number("ds_grid_width", {N(g)}), 0);
  Call("ds_grid_destroy", {N(g)});
  EXPECT_EQ(Reported(), (std::vector<std::string>(2, kMissing)));
}

// ds_grid_get and ds_grid_set with the checks on, then off, then on again:
// the checked forms report, the unchecked ones are silent, and neither
// reaches outside the grid.
TEST_F(DsFamilies, GridAccessorsFollowTheRunTimeChecks) {
  ConsoleCapture console(g_DebugConsole);
  const double g = Number("ds_grid_create", {N(10), N(5)});
  // Runs the same calls in both modes: a write and a read outside the grid, a read and a write on
  // missing grids, and a round trip through the last valid cell, (9,4). With checks on that makes
  // two console lines and two reports.
  auto probe = [&] {
    Call("ds_grid_set", {N(g), N(-1), N(0), N(7)});
    std::unique_ptr<TestValue> outside = Call("ds_grid_get", {N(g), N(10), N(0)});
    EXPECT_EQ(Value_Kind(outside->get()), VALUE_UNDEFINED);
    Call("ds_grid_get", {N(3), N(0), N(0)});
    Call("ds_grid_set", {N(9), N(0), N(0), N(7)});
    Call("ds_grid_set", {N(g), N(9), N(4), N(7)});
    EXPECT_EQ(Number("ds_grid_get", {N(g), N(9), N(4)}), 7);
  };
  probe();
  EXPECT_EQ(console.text,
            "Grid 0, index out of bounds writing [-1,0] - size is [10,5]\n"
            "Grid 0, index out of bounds reading [10,0] - size is [10,5]\n");
  EXPECT_EQ(Reported(), (std::vector<std::string>(2, kMissing)));

  // The switch takes effect on the grid that already exists; nothing is created again.
  Ds_SetRuntimeChecks(false);
  console.text.clear();
  probe();
  EXPECT_EQ(console.text, "");
  EXPECT_TRUE(Reported().empty());
  // set_pre and set_post always check.
  Call("ds_grid_set_post", {N(g), N(10), N(0), N(1)});
  // The checks are still off here, yet the write at x = 10 is logged.
  EXPECT_EQ(console.text, "Grid 0, index out of bounds writing [10,0] - size is [10,5]\n");

  Ds_SetRuntimeChecks(true);
  console.text.clear();
  probe();
  EXPECT_EQ(Reported().size(), 2u);
  EXPECT_NE(console.text, "");
}

// Exercises the functions that take plain integer coordinates and hand out cell pointers, first
// with the checks on and then off.
TEST_F(DsFamilies, GridCellFormsOfCompiledCode) {
  ConsoleCapture console(g_DebugConsole);
  const int32_t g = DsGrid_Create(2, 2);
  const SValue five = MakeReal(5);
  DsGrid_SetCell(g, 1, 1, &five);
  EXPECT_EQ(DsGrid_GetCellPtr(g, 1, 1)->real, 5);
  DsGrid_SetCell(g, 2, 0, &five);
  // With checks on, a bad read returns the address of the real cell (0,0), so a caller writing
  // through the pointer would change that cell.
  EXPECT_EQ(DsGrid_GetCellPtr(g, 0, 2), g_DsGrids.Get(g)->Cell(0, 0)) << "checked: cell (0, 0) stands in";
  EXPECT_EQ(Value_Kind(DsGrid_GetCellPtr(7, 0, 0)), VALUE_UNDEFINED);
  EXPECT_EQ(console.text,
            "Grid 0, index out of bounds writing [2,0] - size is [2,2]\n"
            "Grid 0, index out of bounds reading [0,2] - size is [2,2]\n");
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));

  Ds_SetRuntimeChecks(false);
  console.text.clear();
  // With checks off, the same read yields an undefined value in place of cell (0,0).
  EXPECT_EQ(Value_Kind(DsGrid_GetCellPtr(g, 0, 2)), VALUE_UNDEFINED);
  EXPECT_EQ(Value_Kind(DsGrid_GetCellPtr(7, 0, 0)), VALUE_UNDEFINED);
  DsGrid_SetCell(g, -1, 0, &five);
  DsGrid_SetCell(7, 0, 0, &five);
  EXPECT_EQ(console.text, "");
  EXPECT_TRUE(Reported().empty());
  // Still the initial 0, so none of the writes outside the grid ended up in the first cell.
  EXPECT_EQ(g_DsGrids.Get(g)->Cell(0, 0)->real, 0);
}

// Covers the map functions called from C++, whose results and reports differ from those of the
// script built-ins.
TEST_F(DsFamilies, MapServices) {
  // No pairs and a null array are valid input and still create an empty map, here at index 0.
  EXPECT_EQ(DsMap_CreateFromPairs(0, nullptr), 0);
  EXPECT_EQ(g_DsMaps.Get(0)->Size(), 0);
  // A pair carries a key, a number and a text. A text that is not null takes the place of the
  // number, so status becomes a string.
  const SDsMapPair pairs[] = {{"id", 3, nullptr}, {"status", 0, "done"}, {"id", 4, nullptr}};
  const int32_t m = DsMap_CreateFromPairs(3, pairs);
  TestValue id("id"), status("status");
  CDS_Map* map = g_DsMaps.Get(m);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size(), 2);
  EXPECT_EQ(map->Find(id.get())->value.real, 3) << "the first of two equal keys";
  EXPECT_STREQ(Value_GetText(&map->Find(status.get())->value), "done");

  // A null key, a negative index and an index past the table give false and stay silent: the next
  // report check finds just the list message.
  EXPECT_FALSE(DsMap_AddRealByIndex(m, nullptr, 1));
  EXPECT_FALSE(DsMap_AddRealByIndex(-1, "x", 1));
  EXPECT_FALSE(DsMap_AddRealByIndex(50, "x", 1));
  // The result tells that the map was found and not that the key was added, so the value stays 3.
  EXPECT_TRUE(DsMap_AddRealByIndex(m, "id", 9)) << "true although the key was there";
  EXPECT_EQ(map->Find(id.get())->value.real, 3);
  EXPECT_TRUE(DsMap_AddRealLocked(m, "x", 1));
  // Here false does mean a duplicate key.
  EXPECT_FALSE(DsMap_AddStringLocked(m, "x", "again"));
  DsMap_AddInt(m, "i", 7);
  DsMap_AddInt64(m, "big", int64_t{1} << 40);
  DsMap_AddString(m, "s", "text");
  DsMap_AddList(m, "l", 0);
  EXPECT_EQ(Reported(), (std::vector<std::string>{"Invalid list index for value"}));
  // The keys are id, status, x, i, big and s; the refused list under l adds nothing.
  EXPECT_EQ(map->Size(), 6);
  TestValue big("big");
  EXPECT_EQ(map->Find(big.get())->value.kind, VALUE_INT64);

  const SValue key = MakeReal(1);
  EXPECT_TRUE(DsMap_AddValue(m, &key, &key));
  EXPECT_FALSE(DsMap_AddValue(m, &key, &key));
  // A missing map makes this form return false and report, with a message that names the index.
  EXPECT_FALSE(DsMap_AddValue(30, &key, &key));
  EXPECT_EQ(Reported(), (std::vector<std::string>{"Data structure with index 30, does not exist"}));
  DsMap_Clear(m);
  // The pointer stays usable after a clear because the map itself lives on. After the destroy
  // below just the table is asked.
  EXPECT_EQ(map->Size(), 0);
  DsMap_Destroy(m);
  EXPECT_EQ(g_DsMaps.Get(m), nullptr);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(DsFamilies, QueueServices) {
  const int32_t q = DsQueue_Create();
  int marker = 0;
  // An item holds a number or a pointer, and a pointer that is not null wins.
  const SDsQueueItem items[] = {{2.5, nullptr}, {0, &marker}};
  DsQueue_EnqueueValues(q, 2, items);
  DsQueue_EnqueueValues(-1, 2, items);
  EXPECT_EQ(DsQueue_Size(q), 2);
  TestValue out;
  DsQueue_Dequeue(q, out.get());
  EXPECT_EQ(out.value.real, 2.5);
  DsQueue_Dequeue(q, out.get());
  EXPECT_EQ(Value_Kind(out.get()), VALUE_PTR);
  EXPECT_EQ(out.value.ptr, &marker);
  // out still holds the pointer from the step before, so this also shows that an empty queue
  // overwrites the result.
  DsQueue_Dequeue(q, out.get());
  EXPECT_EQ(Value_Kind(out.get()), VALUE_UNDEFINED);
  DsQueue_EnqueueValues(q, 1, items);
  DsQueue_Clear(q);
  EXPECT_EQ(DsQueue_Size(q), 0);
  EXPECT_EQ(DsQueue_Size(-1), 0);
  EXPECT_TRUE(Reported().empty());
  Call("ds_queue_destroy", {N(q)});
  // A freed slot gives size 0 and a report, whereas index -1 above gave 0 in silence.
  EXPECT_EQ(DsQueue_Size(q), 0);
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));
}

// The look-up and the add of DsMap_AddRealByIndex happen under one hold of
// the lock, so another thread destroying maps never leaves it adding to a
// freed map (the sanitizers would see that).
TEST_F(DsFamilies, AddRealByIndexHoldsTheLockAcrossTheAdd) {
  std::atomic<bool> done{false};
  std::thread adder([&] {
    // Cycling through 64 keys keeps the map small. The result is ignored because map 0 is missing
    // for part of the time.
    for (int i = 0; !done; ++i) DsMap_AddRealByIndex(0, ("k" + std::to_string(i % 64)).c_str(), i);
  });
  for (int round = 0; round < 300; ++round) {
    const int32_t m = DsMap_Create();
    // The adder creates no maps and each round frees its own, so slot 0 is the one handed out and
    // the one the adder aims at.
    EXPECT_EQ(m, 0);
    DsMap_DestroyAt(m);
  }
  // Has to come before the join, since the adder loops until it sees the flag.
  done = true;
  adder.join();
}

TEST_F(DsFamilies, TheCoreFindsAMapMadeFromPairs) {
  const int32_t m = DsMap_CreateFromPairs(0, nullptr);
  EXPECT_EQ(DsMap_Get(m), g_DsMaps.Get(m)) << "the core reads the map table under the lock";
}

}  // namespace
}  // namespace ds_families_test
