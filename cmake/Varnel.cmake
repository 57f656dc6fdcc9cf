# Build helpers shared by every folder. Sources are found by globbing each
# folder (CONFIGURE_DEPENDS re-globs on build), so adding a class means adding
# its two files and nothing else.

# Full builds (CI, scripts/test) compile each target's sources in batches: one
# compiler run parses the shared headers once for several files. Turn it off
# (-DVARNEL_UNITY_BUILD=OFF, or the "dev" preset) for day-to-day incremental
# work, where a change then rebuilds only its own file.
#
# The batches are written by varnel_write_unity_batches() (called once at the
# end of the top-level CMakeLists.txt), not by CMake's own unity build: CMake
# 3.25 includes each source by its absolute path, so a clone at another path
# never hits the compiler cache that the working tree filled. Ours include
# them by a path relative to the batch, which is the same in every clone.
# Targets still say whether they are batched with the UNITY_BUILD property
# (default: this option) and sources opt out with SKIP_UNITY_BUILD_INCLUSION.
option(VARNEL_UNITY_BUILD "Compile each target's sources in batches" ON)
set(VARNEL_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per batch when VARNEL_UNITY_BUILD is on (0: one batch per target)")
# Every target made after this point (libraries, test suites, benchmarks and
# targets of folders still to come) takes these as its defaults.
set(CMAKE_UNITY_BUILD ${VARNEL_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VARNEL_UNITY_BATCH_SIZE})
if(VARNEL_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch each source is an included file, so a test fixture in an
  # anonymous namespace draws a warning that a plain build never gives.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# The targets defined in `dir` and in every folder below it.
function(varnel_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    varnel_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The C++ sources of `target` that a batch may take: files of its own (no
# generator expressions), without per-file flags, not opted out.
function(varnel_unity_candidates target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(candidates)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    set(excluded FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_DEFINITIONS COMPILE_OPTIONS
                     COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(excluded TRUE)
      endif()
    endforeach()
    if(NOT excluded)
      list(APPEND candidates ${path})
    endif()
  endforeach()
  set(${out} ${candidates} PARENT_SCOPE)
endfunction()

# Replaces the sources of every batched target with batches that include them
# by relative path. A batched source is marked HEADER_FILE_ONLY in its
# target's folder (Qt's code generators still scan it); a source that a
# target compiled file by file in the same folder also uses stays out of the
# batches, since that mark would take it from that target too.
function(varnel_write_unity_batches)
  varnel_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(batched_targets)
  set(plain_uses)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(unity)
      list(APPEND batched_targets ${target})
    else()
      get_target_property(sources ${target} SOURCES)
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\$<")
          cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
          list(APPEND plain_uses "${source_dir}|${path}")
        endif()
      endforeach()
    endif()
  endforeach()

  # Every target's candidates first: a source that several targets of one
  # folder share (a test helper) is marked below, and must still count for
  # each of them.
  foreach(target IN LISTS batched_targets)
    varnel_unity_candidates(${target} candidates_${target})
  endforeach()

  foreach(target IN LISTS batched_targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
    if(NOT batch_size OR batch_size LESS 0)
      set(batch_size 0)
    endif()
    set(batchable)
    foreach(path IN LISTS candidates_${target})
      if(NOT "${source_dir}|${path}" IN_LIST plain_uses)
        list(APPEND batchable ${path})
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    list(LENGTH batchable count)
    if(count LESS 2)
      continue()
    endif()

    set(folder ${binary_dir}/Batches/${target})
    set(batch 0)
    set(in_batch 0)
    set(content "")
    set(batches)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      list(GET batchable ${index} path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${folder} OUTPUT_VARIABLE relative)
      string(APPEND content "#include \"${relative}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(index EQUAL last OR (batch_size GREATER 0 AND in_batch EQUAL batch_size))
        set(file ${folder}/batch_${batch}.cxx)
        set(old "")
        if(EXISTS ${file})
          file(READ ${file} old)
        endif()
        set(content "// Written by CMake (varnel_write_unity_batches).\n${content}")
        if(NOT old STREQUAL content)
          file(WRITE ${file} "${content}")
        endif()
        list(APPEND batches ${file})
        math(EXPR batch "${batch} + 1")
        set(in_batch 0)
        set(content "")
      endif()
    endforeach()
    set_source_files_properties(${batchable} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
  endforeach()
endfunction()

# varnel_build_paths(NAME path [NAME path ...])
# Paths that test programs and benchmarks need (programs, bundles, source
# files; generator expressions allowed), written into BuildPaths.txt at the
# top of the build folder and read at run time (tests/support/BuildPaths.h)
# instead of being compiled in as definitions, which would make every object
# that names one differ between clones. A name means one path everywhere.
function(varnel_build_paths)
  set(arguments ${ARGN})
  while(arguments)
    list(POP_FRONT arguments name value)
    get_property(known GLOBAL PROPERTY VARNEL_BUILD_PATH_${name} SET)
    if(known)
      get_property(previous GLOBAL PROPERTY VARNEL_BUILD_PATH_${name})
      if(NOT previous STREQUAL value)
        message(FATAL_ERROR "varnel_build_paths: ${name} is ${previous} already, not ${value}")
      endif()
    else()
      set_property(GLOBAL PROPERTY VARNEL_BUILD_PATH_${name} "${value}")
      set_property(GLOBAL APPEND PROPERTY VARNEL_BUILD_PATH_NAMES ${name})
    endif()
  endwhile()
endfunction()

function(varnel_write_build_paths)
  get_property(names GLOBAL PROPERTY VARNEL_BUILD_PATH_NAMES)
  set(content "")
  foreach(name IN LISTS names)
    get_property(value GLOBAL PROPERTY VARNEL_BUILD_PATH_${name})
    string(APPEND content "${name}=${value}\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/BuildPaths.txt CONTENT "${content}")
endfunction()

# The linker: mold where it is installed (scripts/install-deps installs it),
# else lld, else the toolchain's own. Links were a third of a cold build's
# step time with GNU ld: every test program and benchmark links the large
# libraries with their debug information. -DVARNEL_LINKER=default keeps the
# toolchain's own.
set(VARNEL_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld), mold, lld, gold or default")
set_property(CACHE VARNEL_LINKER PROPERTY STRINGS auto mold lld gold default)
include(CheckLinkerFlag)
set(varnel_linker_choices ${VARNEL_LINKER})
if(VARNEL_LINKER STREQUAL "auto")
  set(varnel_linker_choices mold lld)
elseif(VARNEL_LINKER STREQUAL "default")
  set(varnel_linker_choices)
endif()
foreach(linker IN LISTS varnel_linker_choices)
  check_linker_flag(CXX -fuse-ld=${linker} VARNEL_LINKER_${linker}_WORKS)
  if(VARNEL_LINKER_${linker}_WORKS)
    add_link_options(-fuse-ld=${linker})
    message(STATUS "Linker: ${linker}")
    break()
  endif()
endforeach()

# How much debug information a Debug build carries. "lines" (-g1: the file
# and line of every instruction, enough for backtraces, sanitizer reports and
# breakpoints by line, but no local variables or types) is what a full build
# (scripts/test, CI) uses: it compiles the test suites about a quarter faster
# than -g. "full" (-g) is for stepping through code in a debugger; the "dev"
# preset sets it.
set(VARNEL_DEBUG_INFO "lines" CACHE STRING "Debug information of a Debug build: lines (-g1) or full (-g)")
set_property(CACHE VARNEL_DEBUG_INFO PROPERTY STRINGS lines full)
if(VARNEL_DEBUG_INFO STREQUAL "lines")
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_DEBUG "${CMAKE_${lang}_FLAGS_DEBUG}")
  endforeach()
elseif(NOT VARNEL_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VARNEL_DEBUG_INFO is lines or full, not ${VARNEL_DEBUG_INFO}")
endif()

# Debug information is most of what a build writes to disk: a full Debug tree
# with every suite and benchmark would otherwise fill a small CI disk. Keep it
# compressed in objects and programs (gdb and addr2line read it as it is), and
# let static libraries name their objects instead of holding a second copy.
include(CheckCXXCompilerFlag)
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
