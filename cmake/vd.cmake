# vd_library(NAME SOURCES... [DEPS libs...]): one library per subsystem folder.
function(vd_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vd_warnings)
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
