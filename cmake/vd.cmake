option(VD_PRECOMPILE_HEADERS "Precompile the common standard headers of each target" ON)
# vd_library(NAME SOURCES... [DEPS libs...]): one library per subsystem folder.
function(vd_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vd_warnings)
  vd_precompile(${name})
endfunction()

# The standard headers nearly every source includes, parsed once per target
# instead of once per source (VD_PRECOMPILE_HEADERS, on by default).
set(VD_COMMON_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map>
    <memory> <mutex> <optional> <string> <string_view> <unordered_map> <utility> <vector>)
function(vd_precompile name)
  if(VD_PRECOMPILE_HEADERS)
    target_precompile_headers(${name} PRIVATE ${VD_COMMON_HEADERS} ${ARGN})
  endif()
endfunction()
