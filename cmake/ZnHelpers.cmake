# Shared build helpers.

# zn_add_subdirs(a b c): add each listed subfolder that has a CMakeLists.txt.
function(zn_add_subdirs)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# What every test runs in, with or without a test preset: the fonts the
# setup installs, never what else the machine holds (names in lists, text
# widths and fallback glyphs in golden pictures depend on it).
set(ZN_TEST_ENVIRONMENT "FONTCONFIG_FILE=${PROJECT_SOURCE_DIR}/tests/fonts.conf")

# zn_add_test(NAME name LABEL label SOURCES ... [LIBS ...])
# One GoogleTest binary; each test case becomes a ctest test with the label
# and the tests' environment.
function(zn_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    ZN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    ZN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${T_NAME}
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${ZN_TEST_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 60)
endfunction()
include(ZnResources)
