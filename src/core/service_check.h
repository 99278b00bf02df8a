// Service-table completeness. Subsystems meet through tables of function
// pointers (the *_link.h headers and the tables beside the modules that use
// them). A subsystem that fills a table declares the entries it owns here;
// the runner checks at start-up that every declared entry is filled, so a
// built subsystem with an empty entry stops the program with its name
// instead of quietly doing nothing.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

// Declares `bytes` bytes of function-pointer entries from `first` as owned
// by `owner` in the table `table`. Declaring the same range again replaces
// the earlier declaration.
void Services_Declare(const char* table, const char* owner, const void* first, size_t bytes);

// Every entry of a table made only of function pointers.
template <class T>
void Services_DeclareTable(const char* table, const char* owner, const T& services) {
  static_assert(sizeof(T) % sizeof(void (*)()) == 0, "a service table holds only function pointers");
  Services_Declare(table, owner, &services, sizeof(T));
}

// The entries from `first` to `last` (both included) of a table that other
// subsystems share or that holds data besides its entries.
#define SERVICES_DECLARE_RANGE(tableName, owner, services, first, last)                                     \
  Services_Declare(tableName, owner, &(services).first,                                                    \
                   offsetof(std::remove_reference_t<decltype(services)>, last) + sizeof((services).last) - \
                       offsetof(std::remove_reference_t<decltype(services)>, first))

// Checks every declared range. Returns the number of empty entries and, when
// `report` is given, appends one line per empty entry:
// "service table <table> (<owner>): entry <n> is empty" (n counts from 0
// within the declared range).
int Services_CheckAll(std::string* report);

// Forgets every declaration (end of a pass, tests).
void Services_Clear();
