# The project's own CMake functions: a Windows program's manifest, and the
# registration of tests natively and, in the Windows build, under Wine.

# Gives a program, in the Windows build, its application manifest as a
# resource: execution level asInvoker (the user's own rights, no
# elevation). MSVC's linker would embed one of its own that asks the same.
#
#   mug_windows_program(TARGET DESCRIPTION "what it does")
function(mug_windows_program target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  if(NOT MINGW)
    return()
  endif()
  set(MUG_PROGRAM ${target})
  set(MUG_DESCRIPTION "${ARG_DESCRIPTION}")
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.manifest.in ${folder}/${target}.manifest @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.rc.in ${folder}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES
    INCLUDE_DIRECTORIES ${folder}
    OBJECT_DEPENDS ${folder}/${target}.manifest)
endfunction()

# Registers the GoogleTest cases of a test program: natively each case on
# its own (gtest_discover_tests); in the Windows build the whole program as
# one test, run under the emulator (Wine), since the cases cannot be listed
# through it: the console's CR LF line ends would end up in their names.
# Every case gets MUG_TEST_TMP, the folder for its scratch files.
#
#   mug_register_tests(TARGET [PREFIX P] [LABELS L...] [FIXTURES F...] [TIMEOUT S])
function(mug_register_tests target)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT" "LABELS;FIXTURES" ${ARGN})
  set(properties ENVIRONMENT "MUG_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES)
    list(APPEND properties FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${ARG_PREFIX}${target} COMMAND ${target})
    set_tests_properties(${ARG_PREFIX}${target} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_TIMEOUT 120
      PROPERTIES ${properties})
  endif()
endfunction()

# A test program of GoogleTest cases: its sources, the libraries it tests,
# the shared test helpers of tests/, then mug_register_tests.
#
#   mug_unit_tests(TARGET SOURCES file... LIBRARIES lib...)
function(mug_unit_tests target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} mugtestsupport GTest::gtest_main)
  mug_test_headers(${target})
  mug_register_tests(${target})
endfunction()

# GoogleTest's header, which every source of a test program includes: parsed
# once a build, in mugtestsupport's precompiled header (CMakeLists.txt),
# which every test program takes instead of parsing it again in each of its
# sources (half a second of some two that a test's source takes). GCC uses
# it only where it was made with the same options; otherwise it says so
# (-Winvalid-pch, an error with MUG_WERROR).
#
#   mug_test_headers(TARGET)
function(mug_test_headers target)
  target_precompile_headers(${target} REUSE_FROM mugtestsupport)
endfunction()
