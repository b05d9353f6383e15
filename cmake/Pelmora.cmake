# Shared build settings and helpers for every folder.

add_library(pelmora_options INTERFACE)
target_include_directories(pelmora_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_compile_options(pelmora_options INTERFACE -Wall -Wextra)
target_compile_definitions(pelmora_options INTERFACE
  PELMORA_VERSION="${PROJECT_VERSION}"
  PELMORA_DATADIR="${CMAKE_INSTALL_FULL_DATADIR}/pelmora")

if(PELMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PELMORA_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# pelmora_library(NAME SOURCES ... [LIBS ...]): a static library of one folder.
function(pelmora_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC pelmora_options ${arg_LIBS})
endfunction()

# pelmora_folder_library(NAME [EXCLUDE file ...] [LIBS ...] [PRIVATE ...]): the library of the
# current folder from every *.cpp in it (but the EXCLUDEd), linking LIBS for its users and
# PRIVATE (outside libraries) for itself only. Every folder of the program is built this way.
function(pelmora_folder_library name)
  cmake_parse_arguments(arg "" "" "EXCLUDE;LIBS;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  pelmora_library(${name} SOURCES ${sources} LIBS ${arg_LIBS})
  if(arg_PRIVATE)
    target_link_libraries(${name} PRIVATE ${arg_PRIVATE})
  endif()
endfunction()

# pelmora_test(NAME SOURCES ... [LIBS ...] [LABELS ...]): one GoogleTest executable, each
# test case registered with ctest.
function(pelmora_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE pelmora_options ${arg_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT arg_LABELS)
    set(arg_LABELS unit)
  endif()
  # The environment comes from a static initialiser rather than the ENVIRONMENT property:
  # gtest_discover_tests flattens list-valued properties, so only one value survives there.
  # For the same reason a test executable carries exactly one label.
  list(LENGTH arg_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "pelmora_test(${name}): give one label")
  endif()
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/TestEnvironment.cpp)
  target_compile_definitions(${name} PRIVATE
    PELMORA_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PELMORA_TEST_BUILD_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${arg_LABELS} TIMEOUT 300)
endfunction()

# pelmora_folder_tests(NAME LIB lib LABEL label): every *_test.cpp of the current folder as one
# test executable linking lib and the test support library.
function(pelmora_folder_tests name)
  cmake_parse_arguments(arg "" "LIB;LABEL" "" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  pelmora_test(${name} SOURCES ${tests} LIBS ${arg_LIB} pelmora_test_support LABELS ${arg_LABEL})
endfunction()

# pelmora_fuzzer(NAME SOURCES ... [LIBS ...]): a libFuzzer target, built only with PELMORA_FUZZ.
function(pelmora_fuzzer name)
  if(NOT PELMORA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE pelmora_options ${arg_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# pelmora_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark executable (not run by ctest).
function(pelmora_bench name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE pelmora_options ${arg_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
