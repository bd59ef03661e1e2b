# Warnings and sanitizers for our own targets. Third-party headers (Qt,
# OpenCV) come in as system includes, so these flags see our code only.
function(kelvora_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KELVORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(KELVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# add_core_test(<subsystem>/<name> SOURCES ... [LIBS ...])
# A test of the core: GoogleTest, no display, runs in every build.
function(add_core_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  string(REPLACE "/" "_" target "test_${name}")
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE kelvora_core kelvora_test_support GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  kelvora_set_warnings(${target})
  add_test(NAME ${name} COMMAND ${target})
  set_tests_properties(${name} PROPERTIES
    LABELS core
    ENVIRONMENT "KELVORA_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# add_gui_test(<subsystem>/<name> SOURCES ... [LIBS ...])
# A test of widgets, run on Qt's offscreen platform; built only with the GUI.
# Its main() comes from tests/support/gui_test_main.cpp (a QApplication).
function(add_gui_test name)
  if(NOT KELVORA_WITH_GUI)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  string(REPLACE "/" "_" target "test_${name}")
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE kelvora_widgets kelvora_test_support kelvora_gui_test_main GTest::gtest GTest::gmock Qt6::Test ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  kelvora_set_warnings(${target})
  add_test(NAME ${name} COMMAND ${target})
  set_tests_properties(${name} PROPERTIES
    LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${KELVORA_TEST_RUNTIME_DIR};KELVORA_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# add_kelvora_benchmark(<name> SOURCES ...)
function(add_kelvora_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE kelvora_core benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
  kelvora_set_warnings(bench_${name})
endfunction()
