# Build helpers shared by every folder. Sources are found by globbing each
# folder (CONFIGURE_DEPENDS re-globs on build), so adding a class means adding
# its two files and nothing else.

# Full builds (CI, scripts/test) compile each target's sources in batches: one
# compiler run parses the shared headers once for several files. Turn it off
# (-DVARNEL_UNITY_BUILD=OFF, or the "dev" preset) for day-to-day incremental
# work, where a change then rebuilds only its own file.
option(VARNEL_UNITY_BUILD "Compile each target's sources in batches" ON)
set(VARNEL_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per batch when VARNEL_UNITY_BUILD is on")
# Every target made after this point (libraries, test suites, benchmarks and
# targets of folders still to come) takes these as its defaults.
set(CMAKE_UNITY_BUILD ${VARNEL_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VARNEL_UNITY_BATCH_SIZE})
if(VARNEL_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch each source is an included file, so a test fixture in an
  # anonymous namespace draws a warning that a plain build never gives.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# Debug information is most of what a build writes to disk: a full Debug tree
# with every suite and benchmark would otherwise fill a small CI disk. Keep it
# compressed in objects and programs (gdb and addr2line read it as it is), and
# let static libraries name their objects instead of holding a second copy.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
check_cxx_compiler_flag(-gz VARNEL_COMPILER_COMPRESSES_DEBUG)
check_linker_flag(CXX -gz VARNEL_LINKER_COMPRESSES_DEBUG)
if(VARNEL_COMPILER_COMPRESSES_DEBUG AND VARNEL_LINKER_COMPRESSES_DEBUG)
  add_compile_options(-gz)
  add_link_options(-gz)
endif()
if(CMAKE_AR MATCHES "(^|/)(gcc-)?ar$")
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()

# Headers nearly every translation unit includes, precompiled once for all
# libraries (VarnelLibraryPch) and once for all test suites (VarnelTestSupport,
# adding GoogleTest). Only system and Qt headers belong here: they never change
# while we work, so the precompiled header is not rebuilt by our edits.
set(VARNEL_PCH_HEADERS
  <QtCore/QString>
  <QtCore/QByteArray>
  <QtCore/QList>
  <QtCore/QStringList>
  <QtCore/QHash>
  <QtCore/QSet>
  <QtCore/QFile>
  <QtCore/QDir>
  <algorithm>
  <atomic>
  <chrono>
  <deque>
  <functional>
  <map>
  <memory>
  <mutex>
  <optional>
  <string>
  <thread>
  <unordered_map>
  <variant>
  <vector>)
set(VARNEL_TEST_PCH_HEADERS ${VARNEL_PCH_HEADERS} <gtest/gtest.h>)

# A precompiled header is reused only by targets compiled with the same flags
# (language standard, debug and position-independent code options); ours all
# are, since every target links Qt. Definitions that the headers above never
# look at (QT_GUI_LIB, VARNEL_SOURCE_DIR, ...) may differ; -Winvalid-pch says
# when a target cannot use the shared header.
if(VARNEL_USE_PCH)
  set(pch_source ${CMAKE_CURRENT_BINARY_DIR}/VarnelLibraryPch.cpp)
  if(NOT EXISTS ${pch_source})
    file(WRITE ${pch_source} "// Builds the precompiled header the libraries share.\n")
  endif()
  add_library(VarnelLibraryPch OBJECT ${pch_source})
  target_link_libraries(VarnelLibraryPch PRIVATE Qt6::Core)
  target_precompile_headers(VarnelLibraryPch PRIVATE ${VARNEL_PCH_HEADERS})
endif()

# varnel_use_pch(TARGET [TESTS]): compiles TARGET with the libraries' shared
# precompiled header, or with the test suites' one.
function(varnel_use_pch target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT VARNEL_USE_PCH)
    return()
  endif()
  if(ARG_TESTS)
    target_precompile_headers(${target} REUSE_FROM VarnelTestSupport)
  else()
    target_precompile_headers(${target} REUSE_FROM VarnelLibraryPch)
  endif()
endfunction()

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
  varnel_use_pch(${name})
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
  # Screenshots are filed under the suite's label (testsupport::writeScreenshot).
  target_compile_definitions(${name} PRIVATE VARNEL_TEST_LABEL="${ARG_LABEL}")
  varnel_use_pch(${name} TESTS)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300)
endfunction()

# varnel_copy_resources(TARGET file...)
# Copies resource files beside `target`'s executable, where a program without a
# bundle finds its resources (platform::Bundle::main()). The copy depends on the
# files themselves, so a changed or regenerated resource is copied again even
# when the executable is not relinked. Executables that share a folder share the
# copy of each file they both name: two copies of one file into one folder at
# once can fail each other.
function(varnel_copy_resources target)
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # One rule per file and folder: targets that share a folder and a file wait
  # for the same copy instead of writing the file at the same time.
  get_property(generators GLOBAL PROPERTY VARNEL_RESOURCE_GENERATORS)
  foreach(file IN LISTS ARGN)
    string(MD5 file_key "${folder};${file}")
    string(SUBSTRING ${file_key} 0 12 file_key)
    set(copy_target varnel_resource_${file_key})
    if(NOT TARGET ${copy_target})
      set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${copy_target}.stamp)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} $<TARGET_FILE_DIR:${target}>
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${file}
        VERBATIM)
      add_custom_target(${copy_target} DEPENDS ${stamp})
      if(generators)
        add_dependencies(${copy_target} ${generators})
      endif()
    endif()
    add_dependencies(${target} ${copy_target})
  endforeach()
endfunction()
