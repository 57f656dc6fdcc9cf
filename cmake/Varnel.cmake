# Build helpers shared by every folder. Sources are found by globbing each
# folder (CONFIGURE_DEPENDS re-globs on build), so adding a class means adding
# its two files and nothing else.

# Qt headers nearly every translation unit includes; compiled once per library.
set(VARNEL_PCH_HEADERS
  <QtCore/QString>
  <QtCore/QByteArray>
  <QtCore/QList>
  <QtCore/QStringList>
  <memory>
  <vector>
  <map>
  <functional>
  <optional>)

# varnel_add_library(NAME DIRS dir... [RECURSE] [DEPS target...] [PUBLIC_DEPS target...])
function(varnel_add_library name)
  cmake_parse_arguments(ARG "RECURSE;AUTOMOC" "" "DIRS;DEPS;PUBLIC_DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    if(ARG_RECURSE)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    else()
      file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    endif()
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    # A folder whose classes are still to come.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  if(ARG_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(VARNEL_USE_PCH)
    target_precompile_headers(${name} PRIVATE ${VARNEL_PCH_HEADERS})
  endif()
endfunction()

# varnel_add_test_suite(NAME LABEL label DIRS dir... LIBS target...)
# One GoogleTest executable per tested area; every test carries the area's label.
function(varnel_add_test_suite name)
  cmake_parse_arguments(ARG "" "LABEL" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE VarnelTestSupport ${ARG_LIBS})
  if(VARNEL_USE_PCH)
    target_precompile_headers(${name} PRIVATE ${VARNEL_PCH_HEADERS} <gtest/gtest.h>)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300)
endfunction()
