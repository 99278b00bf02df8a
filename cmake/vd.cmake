# vd_unity(TARGET): TARGET's sources compiled up to eight to a translation
# unit, which saves what each file costs to start (the headers it reads and
# the inline code it emits again, all of it instrumented in the sanitizer
# build). The files of one unit share their file-local names, their
# file-scope using-directives and -declarations and the macros they leave
# defined, so:
# - a file whose file-local functions share a name with a function that
#   another file of its library defines or calls, whose file-local types or
#   constants share a name with another file's, or which leaves a macro
#   defined, is listed in VD_OWN_UNIT (paths under the top folder) and
#   compiled alone: a neighbour's helper could otherwise be chosen over the
#   function a call meant, with no error;
# - only files with the same file-scope using lines share a unit, so that no
#   file sees names another file's using lines bring in.
# A new file whose helpers meet another file's names goes on the list (or
# renames its helpers). Generated sources are compiled alone. A file that a
# program outside the runner links by itself (core/digest.cpp, which the
# game's packer uses) is on the list too: in a unit of its own it brings
# none of the calls its neighbours make of the layers above.
set(VD_OWN_UNIT
  game/framework/controller.cpp
  game/modding/bridge_calls.cpp
  game/objects/expanding_platforms.cpp
  src/audio/sound_legacy.cpp
  src/builtins/action_draw_functions.cpp
  src/builtins/array_functions.cpp
  src/builtins/collision_functions.cpp
  src/builtins/date_functions.cpp
  src/builtins/display_functions.cpp
  src/builtins/gpu_functions.cpp
  src/builtins/instance_functions.cpp
  src/builtins/interaction_functions.cpp
  src/builtins/layer_functions.cpp
  src/builtins/math_functions.cpp
  src/builtins/motion_functions.cpp
  src/builtins/resource_paths_timelines.cpp
  src/builtins/room_functions.cpp
  src/builtins/service_stubs.cpp
  src/builtins/shape_functions.cpp
  src/builtins/surface_functions.cpp
  src/builtins/texture_functions.cpp
  src/builtins/tile_functions.cpp
  src/builtins/variables_global.cpp
  src/builtins/variables_instance.cpp
  src/builtins/variables_physics.cpp
  src/core/code.cpp
  src/core/digest.cpp
  src/core/function_call.cpp
  src/core/value.cpp
  src/core/vm/vm_arith.cpp
  src/core/vm/vm_branch.cpp
  src/core/vm/vm_compare.cpp
  src/core/vm/vm_exec.cpp
  src/core/vm/vm_fast.cpp
  src/core/vm/vm_listing.cpp
  src/core/vm/vm_variable.cpp
  src/core/vm/vm_with.cpp
  src/data/game_data.cpp
  src/data/general_info.cpp
  src/data/object.cpp
  src/data/prepare_game.cpp
  src/physics/physics.cpp
  src/physics/physics_world_particles.cpp
  src/render/skeleton.cpp
  src/run/gamepad_functions.cpp
  src/storage/buffer.cpp
  src/storage/json_convert.cpp
  )
function(vd_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
    if(NOT path MATCHES "\\.cpp$" OR name IN_LIST VD_OWN_UNIT OR NOT EXISTS ${path})
      continue()
    endif()
    # The file's using lines name its kind of unit; each kind's files are
    # taken eight at a time.
    file(STRINGS ${path} usings REGEX "^using [^=]*;")
    string(MD5 kind "${usings}")
    string(SUBSTRING ${kind} 0 8 kind)
    if(NOT DEFINED count_${kind})
      set(count_${kind} 0)
    endif()
    math(EXPR batch "${count_${kind}} / 8")
    math(EXPR count_${kind} "${count_${kind}} + 1")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${kind}_${batch})
  endforeach()
endfunction()

# vd_library(NAME SOURCES... [DEPS libs...]): one library per subsystem folder.
function(vd_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vd_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vd_warnings)
endfunction()

# vd_runner: the runner's libraries as one set, which every program of the
# whole runner links. The layers include only downwards, but a lower layer
# calls functions that a higher one defines (declared in the lower layer's
# own headers), so the set is a group that the linker searches until every
# call is found; a definition missing from the program is a link error. (The
# platform libraries below the runtime core call nothing above them and
# follow the group.) A target links it before any of its libraries: one
# that comes first outside the group loses its own dependencies there.
add_library(vd_runner INTERFACE)
target_link_libraries(vd_runner INTERFACE
  "$<LINK_GROUP:RESCAN,program,net,physics,audio,builtins,render,jsobjects,run,storage,data,core>")

# vd_library_soname(OUT FILE): the name the dynamic loader knows the shared
# library FILE by ("libfoo.so.N", from the file the link name leads to), for
# a library the program opens when first needed instead of linking it.
function(vd_library_soname out file)
  file(REAL_PATH "${file}" real)
  get_filename_component(name "${real}" NAME)
  string(REGEX MATCH "^lib[^/]*\\.so\\.[0-9]+" soname "${name}")
  if(NOT soname)
    message(FATAL_ERROR "${file} (${real}) is not a versioned shared library")
  endif()
  set(${out} "${soname}" PARENT_SCOPE)
endfunction()

# vd_without_fuzz_coverage(): the targets of the calling folder and of the
# folders it adds are compiled without the fuzzers' coverage instrumentation
# (see VD_FUZZ in the top CMakeLists.txt); a folder of code that no fuzz
# target runs calls it first.
macro(vd_without_fuzz_coverage)
  if(VD_FUZZ_COVERAGE)
    get_directory_property(_vd_options COMPILE_OPTIONS)
    list(REMOVE_ITEM _vd_options ${VD_FUZZ_COVERAGE})
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_vd_options}")
    unset(_vd_options)
  endif()
endmacro()
# vd_target_without_fuzz_coverage(TARGET): TARGET alone compiled without
# the fuzzers' coverage, in a folder whose other targets have it.
function(vd_target_without_fuzz_coverage target)
  if(VD_FUZZ_COVERAGE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM options ${VD_FUZZ_COVERAGE})
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()
