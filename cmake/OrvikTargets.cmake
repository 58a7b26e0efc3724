# Helpers that keep every subsystem's CMakeLists short.
#
# orvik_library(<target> [DEPS <target>...])
#   One static library from every .cpp below the calling CMakeLists' folder
#   (every subfolder: one folder per concern). Public include root is the project root, so
#   headers are included as "core/util/rectangle.h", "vezudozu/runtime/vez_value.h", ...
#   A subsystem without sources yet becomes an INTERFACE library so that
#   others can already name it.
#
# orvik_tests(<dir> DEPS <target>...)
#   One test executable per *_test.cpp anywhere below <dir> (the folders
#   mirror the sources'), named after its path, linked with GoogleTest's
#   main; each test case becomes a CTest test at test time.

function(orvik_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

function(orvik_tests dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(src ${tests})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    string(REGEX REPLACE "\\.cpp$" "" target ${rel})
    string(REPLACE "/" "_" target ${target})
    # Every test program gets the one list of leaks to ignore.
    add_executable(${target} ${src} ${PROJECT_SOURCE_DIR}/tests/lsan_suppressions.cpp)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest_main)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
      ORVIK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
  endforeach()
endfunction()
