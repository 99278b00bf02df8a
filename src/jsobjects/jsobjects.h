// The script object library (subsystem 8): JavaScript-style objects on the
// core's object model.
//
//   js_object.h     objects, properties, descriptors, elements, the
//                   "resource" object
//   js_primitive.h  an object's default value, ToObject
//   js_call.h       calls of function objects, accessors, Arguments
//   js_exception.h  exceptions, try blocks, throwers, the Error kinds
//   js_sort.h       the quicksort and its comparisons
//   js_builtins.h   the operators translated code calls, Function, Object
//                   and Array
//   js_enumerate.h  property enumeration, the json-c bridge
// The conversions of primitives, number text and the comparisons live in
// the core (core/js_convert.h, core/js_number.h), which the interpreter
// calls directly; the core calls this library's functions that
// core/object_link.h and core/vm/vm_exec.h declare, which it defines.
//
// Main thread only.
#pragma once

// Builds the library's built-in objects once per load of the game data, in
// dependency order: Function and Function.prototype, Object and
// Object.prototype, Array, the Error kinds. (The operators are built-in
// functions, registered with the others: JS_RegisterOperators.)
void JS_Init();

// Forgets every object the library keeps program-wide (the collector has
// released them all): the prototypes, the Error kinds, the wrapper
// constructors and the pending exception.
void JS_ClearGlobalRoots();
