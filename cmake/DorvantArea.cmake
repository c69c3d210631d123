# Warnings are errors for our own code.
option(DORVANT_WERROR "Treat warnings as errors in our code" ON)
set(DORVANT_WARNINGS -Wall -Wextra -Wpedantic)
if(DORVANT_WERROR)
  list(APPEND DORVANT_WARNINGS -Werror)
endif()

# Tests and benchmarks keep line tables (-g1), not full debug information: half the build's time
# went into test programs, a third of it into their debug information.
# Files per unity batch of a test program; 0 puts all of a program's files in one (the check that
# no two test files of an area clash, whatever the batches).
set(DORVANT_TEST_UNITY_BATCH 16 CACHE STRING "Test files per unity batch")
set(DORVANT_TEST_DEBUG_FLAGS $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
# The test programs' own files build at -O0 in an optimized build: a quarter less compile time
# than -O1 for the same test code; the libraries they test keep the build type's
# flags, so the tests test what ships. The test peers (tests/fakes) build at -O0 too in
# the test command's build (DORVANT_PEER_FLAGS).
set(DORVANT_TEST_OPTIMIZE -O0 CACHE STRING "Optimization of the test programs' own files in Release/RelWithDebInfo (empty: the build type's)")
set(DORVANT_TEST_FLAGS ${DORVANT_TEST_DEBUG_FLAGS} $<$<CONFIG:RelWithDebInfo,Release>:${DORVANT_TEST_OPTIMIZE}>)
set(DORVANT_PEER_FLAGS ${DORVANT_TEST_DEBUG_FLAGS} $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
# Test programs link with LLD where it is installed: a quarter of the CPU time of GNU ld for the
# same program. What ships keeps the toolchain's linker.
# Their line tables and names are written compressed: uncompressed they are two thirds of each
# test program, and the test programs most of a build folder's size (2.6 of its 5.2 GB, a fresh
# clone's CI run on a disk near full ran out of space). A debugger and a backtrace's symbolizer
# read them as before; the compression costs a few seconds of CPU a program.
find_program(DORVANT_LLD ld.lld)
set(DORVANT_TEST_LINK_FLAGS -Wl,--compress-debug-sections=zlib)
if(DORVANT_LLD)
  list(APPEND DORVANT_TEST_LINK_FLAGS -fuse-ld=lld)
endif()
# Area libraries build as unity batches too: their files share the entity, record and statement
# templates, and one batch instantiates them once instead of once per file (a third of the time).
# Sixteen files a batch, for libraries and test programs alike: a fifth less than batches of eight
# in the repositories, nearly half in the command layer (batches of four before), and the longest
# unit (the records' first batch) still a small part of a 2-core build's wall time.
# A file's own helpers therefore need names of their own within the area (see docs/ARCHITECTURE.md).
# DORVANT_UNITY=OFF builds every file on its own (quicker one-file rebuilds while working on it);
# DORVANT_UNITY_BATCH=0 puts all of an area's files in one batch: the check that none clash.
option(DORVANT_UNITY "Build area libraries as unity batches" ON)
set(DORVANT_UNITY_BATCH 16 CACHE STRING "Source files per unity batch of an area library")
# A build of a few test programs only (the sanitizer job, scripts/sanitize.sh): test files whose
# path matches this expression; an area left with none gets an empty test program outside "all".
# Empty: every test file.
set(DORVANT_TEST_FILES "" CACHE STRING "Regular expression of the test files to build (empty: all)")

# The precompiled header of the test programs of several batches: the test framework, the database
# wrapper most fixtures open, and the standard headers most test files include.
set(DORVANT_TEST_PCH <gtest/gtest.h> <SQLiteCpp/Database.h> <algorithm> <chrono> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <sstream> <string> <thread> <vector>)

function(dorvant_warnings target)
  target_compile_options(${target} PRIVATE ${DORVANT_WARNINGS})
endfunction()

# dorvant_include_root(NAME DIR... [STRIP prefix])
# Gives NAME its own include root, <build>/include/NAME, holding one symlink per folder:
# <build>/include/NAME/<DIR without prefix> -> <source>/<DIR>. A target that adds this root
# reaches only these folders, under the same include strings as before.
function(dorvant_include_root name)
  cmake_parse_arguments(R "" "STRIP;OUT" "DIRS" ${ARGN})
  set(root "${PROJECT_BINARY_DIR}/include/${name}")
  file(MAKE_DIRECTORY "${root}")
  foreach(d IN LISTS R_DIRS)
    set(rel "${d}")
    if(R_STRIP)
      string(REGEX REPLACE "^${R_STRIP}" "" rel "${rel}")
    endif()
    get_filename_component(parent "${root}/${rel}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(IS_SYMLINK "${root}/${rel}")
      file(REMOVE "${root}/${rel}")
    endif()
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${d}" "${root}/${rel}" SYMBOLIC)
  endforeach()
  set(${R_OUT} "${root}" PARENT_SCOPE)
endfunction()

# The test slots a test takes in a ctest run (its PROCESSORS): scripts/test.sh runs ctest with
# two slots a core. A test that computes takes two, so that no more of them run at once than there
# are cores; a test that mostly waits on child processes it started (the headless runner and its
# peers: restarts, pours at a pump's pace) takes one, so two of them share a core.
set(DORVANT_TEST_SLOTS 2)
set(DORVANT_WAITING_TEST_SLOTS 1)

# dorvant_test_environment(TARGET [SLOTS n] [WAITING regex] NAME=value...): every variable in the
# environment of each test that gtest_discover_tests (called before, in the same folder) found in
# TARGET, and its test slots (DORVANT_TEST_SLOTS unless given; a test whose name matches WAITING
# mostly waits on the child processes it started and takes DORVANT_WAITING_TEST_SLOTS). Given
# through gtest_discover_tests' PROPERTIES, a list reached the tests as its first variable only
# (its discovery splits the list into separate properties); a file that ctest reads after the
# discovered tests sets the whole list on them instead. Values may hold generator expressions.
function(dorvant_test_environment target)
  cmake_parse_arguments(E "" "SLOTS;WAITING" "" ${ARGN})
  if(NOT E_SLOTS)
    set(E_SLOTS ${DORVANT_TEST_SLOTS})
  endif()
  set(waiting "")
  if(E_WAITING)
    set(waiting "
  set(waiting \${${target}_TESTS})
  list(FILTER waiting INCLUDE REGEX [==[${E_WAITING}]==])
  if(waiting)
    set_tests_properties(\${waiting} PROPERTIES PROCESSORS ${DORVANT_WAITING_TEST_SLOTS})
  endif()")
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  list(JOIN E_UNPARSED_ARGUMENTS ";" environment)
  file(GENERATE OUTPUT "${file}" CONTENT
"if(${target}_TESTS)
  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==] PROCESSORS ${E_SLOTS})${waiting}
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# dorvant_area(NAME DIRS dir... [LINKS target...] [PCH header...] [TEST_LINKS target...]
#              [UNITY_BATCH n] [TEST_UNITY_BATCH n] [WAITING_TESTS regex])
# Declares the static library dorvant_NAME over the folders DIRS and, when tests/<dir> holds tests,
# the test program dorvant_NAME_tests (registered with ctest). Every folder names its own files in
# its CMakeLists.txt, with dorvant_sources(NAME file...) and add_subdirectory(<sub-folder>) for
# each sub-folder; a test folder likewise with dorvant_tests(NAME file...). No file is found by a
# glob: a file nobody lists is not built. The tests whose names match WAITING_TESTS take the test
# slots of a test that waits (see dorvant_test_environment).
function(dorvant_area name)
  cmake_parse_arguments(A "" "UNITY_BATCH;TEST_UNITY_BATCH;WAITING_TESTS" "DIRS;LINKS;PCH;TEST_LINKS" ${ARGN})
  # An area may build in smaller batches, so that no translation unit grows far beyond the
  # others (the longest unit bounds a parallel build): UNITY_BATCH / TEST_UNITY_BATCH.
  if(NOT A_UNITY_BATCH OR DORVANT_UNITY_BATCH EQUAL 0)
    set(A_UNITY_BATCH ${DORVANT_UNITY_BATCH})
  endif()
  if(NOT A_TEST_UNITY_BATCH OR DORVANT_TEST_UNITY_BATCH EQUAL 0)
    set(A_TEST_UNITY_BATCH ${DORVANT_TEST_UNITY_BATCH})
  endif()
  set(lib dorvant_${name})
  add_library(${lib} STATIC)
  # A sanitizer build that instruments some areas only (DORVANT_SANITIZE_AREAS): the others are
  # linked from DORVANT_PREBUILT_DIR when given, their files listed here but not compiled (see
  # dorvant_sources), so the job compiles only what it instruments.
  set(sanitized OFF)
  if(DORVANT_SANITIZE AND DORVANT_SANITIZE_AREAS)
    if(name IN_LIST DORVANT_SANITIZE_AREAS)
      set(sanitized ON)
    elseif(DORVANT_PREBUILT_DIR)
      # The prebuilt archive links what the area links, so it comes before the areas below it.
      add_library(${lib}_prebuilt STATIC IMPORTED GLOBAL)
      set_target_properties(${lib}_prebuilt PROPERTIES IMPORTED_LOCATION "${DORVANT_PREBUILT_DIR}/lib${lib}.a")
      target_link_libraries(${lib}_prebuilt INTERFACE Threads::Threads ${A_LINKS})
      target_link_libraries(${lib} INTERFACE ${lib}_prebuilt)
      set_target_properties(${lib} PROPERTIES DORVANT_PREBUILT ON)
    endif()
  endif()
  # Only the area's own folders: what a file can include follows what its area links.
  dorvant_include_root(${name} DIRS ${A_DIRS} STRIP "(src|tests)/" OUT root)
  target_include_directories(${lib} PUBLIC "${root}")
  target_link_libraries(${lib} PUBLIC Threads::Threads ${A_LINKS})
  set_property(GLOBAL APPEND PROPERTY DORVANT_ALL_LIBS ${lib})
  dorvant_warnings(${lib})
  if(sanitized)
    target_compile_options(${lib} PRIVATE ${DORVANT_SANITIZE_FLAGS})
  endif()
  if(DORVANT_UNITY)
    set_target_properties(${lib} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${A_UNITY_BATCH})
  endif()
  get_target_property(prebuilt ${lib} DORVANT_PREBUILT)
  if(A_PCH AND NOT prebuilt)
    target_precompile_headers(${lib} PRIVATE ${A_PCH})
  endif()
  set(test_dirs "")
  foreach(d IN LISTS A_DIRS)
    add_subdirectory("${PROJECT_SOURCE_DIR}/${d}" "${PROJECT_BINARY_DIR}/areas/${d}")
    if(EXISTS "${PROJECT_SOURCE_DIR}/tests/${d}/CMakeLists.txt")
      list(APPEND test_dirs "${d}")
    endif()
  endforeach()
  if(DORVANT_BUILD_TESTS AND test_dirs)
    add_executable(${lib}_tests)
    target_link_libraries(${lib}_tests PRIVATE ${lib} ${A_TEST_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${lib}_tests PRIVATE ${DORVANT_TEST_INCLUDES})
    dorvant_warnings(${lib}_tests)
    # Test programs build as unity batches (their files share the test framework and the area's
    # headers) with line tables only: a crash still names file and line. See docs/ARCHITECTURE.md.
    set_target_properties(${lib}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${A_TEST_UNITY_BATCH})
    target_compile_options(${lib}_tests PRIVATE ${DORVANT_TEST_FLAGS})
    target_link_options(${lib}_tests PRIVATE ${DORVANT_TEST_LINK_FLAGS})
    if(sanitized)
      target_compile_options(${lib}_tests PRIVATE ${DORVANT_SANITIZE_FLAGS})
    endif()
    gtest_discover_tests(${lib}_tests DISCOVERY_MODE PRE_TEST)
    set(waiting_tests "")
    if(A_WAITING_TESTS)
      set(waiting_tests WAITING "${A_WAITING_TESTS}")
    endif()
    dorvant_test_environment(${lib}_tests ${waiting_tests} "DORVANT_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "DORVANT_BINARY_DIR=${PROJECT_BINARY_DIR}")
    foreach(d IN LISTS test_dirs)
      add_subdirectory("${PROJECT_SOURCE_DIR}/tests/${d}" "${PROJECT_BINARY_DIR}/areas/tests/${d}")
    endforeach()
    get_target_property(test_files ${lib}_tests SOURCES)
    # A test program of more than one batch reads the test framework and the common standard
    # headers from a precompiled header instead of parsing them in each batch.
    list(LENGTH test_files test_file_count)
    if(test_files AND test_file_count GREATER A_TEST_UNITY_BATCH)
      target_precompile_headers(${lib}_tests PRIVATE ${DORVANT_TEST_PCH})
    endif()
    if(NOT test_files)
      set(none "${PROJECT_BINARY_DIR}/no_test_files.cpp")
      if(NOT EXISTS "${none}")
        file(WRITE "${none}" "// No test file of this area is in the build's selection (DORVANT_TEST_FILES).\n")
      endif()
      target_sources(${lib}_tests PRIVATE "${none}")
      set_target_properties(${lib}_tests PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
endfunction()

# dorvant_sources(AREA file...): files of the area library, relative to the calling folder.
function(dorvant_sources area)
  target_sources(dorvant_${area} PRIVATE ${ARGN})
  get_target_property(prebuilt dorvant_${area} DORVANT_PREBUILT)
  if(prebuilt)
    # Linked from the prebuilt folder: listed, not compiled.
    set_source_files_properties(${ARGN} TARGET_DIRECTORY dorvant_${area} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
endfunction()

# dorvant_own_unit(AREA file...): files that build as translation units of their own, outside the
# area's batches: a file whose templates (Boost.Beast, TLS) would make its batch the longest unit of
# the build. Relative to the calling folder.
function(dorvant_own_unit area)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY dorvant_${area} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# dorvant_tests(AREA file...): test files of the area's test program, relative to the calling folder.
function(dorvant_tests area)
  set(files ${ARGN})
  if(DORVANT_TEST_FILES)
    list(TRANSFORM files PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    list(FILTER files INCLUDE REGEX "${DORVANT_TEST_FILES}")
  endif()
  if(files)
    target_sources(dorvant_${area}_tests PRIVATE ${files})
  endif()
endfunction()

# Test programs and benchmarks reach the test helpers both from the tests folder itself
# ("support/scoped_env.hpp") and under the "tests/" prefix ("tests/support/scoped_env.hpp").
dorvant_include_root(test_support DIRS tests OUT _dorvant_test_root)
set(DORVANT_TEST_INCLUDES "${PROJECT_SOURCE_DIR}/tests" "${_dorvant_test_root}")
