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

# The floor of each folder, from cmake/floors.txt, as the global property
# KELVORA_FLOOR_OF_<folder>.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/floors.txt")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/floors.txt" kelvora_floor_lines REGEX "^[0-9]+[ \t]")
foreach(line IN LISTS kelvora_floor_lines)
  string(REGEX MATCHALL "[^ \t]+" words "${line}")
  list(POP_FRONT words floor)
  foreach(folder IN LISTS words)
    set_property(GLOBAL PROPERTY "KELVORA_FLOOR_OF_${folder}" ${floor})
  endforeach()
endforeach()

# kelvora_include_view(<target> <folder> [TREE])
# Gives <target> an include directory in the build tree,
# <build>/include/<target>, in which "<folder>/<header>" finds the headers
# of <folder> alone, through links: not those of its subfolders, nor of any
# other folder. With TREE the folder is linked whole, subfolders included.
# Usage requirements carry the directory to whatever links <target>.
function(kelvora_include_view target folder)
  cmake_parse_arguments(ARG "TREE" "" "" ${ARGN})
  set(view "${CMAKE_BINARY_DIR}/include/${target}")
  # Links only: removing the view never reaches into the sources.
  file(REMOVE_RECURSE "${view}")
  set(source "${PROJECT_SOURCE_DIR}/${folder}")
  if(ARG_TREE)
    get_filename_component(parent "${view}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${source}" "${view}/${folder}" SYMBOLIC)
  else()
    file(MAKE_DIRECTORY "${view}/${folder}")
    # A header added or removed configures the build again.
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${source}" "${source}/*.h")
    foreach(header IN LISTS headers)
      file(CREATE_LINK "${source}/${header}" "${view}/${folder}/${header}" SYMBOLIC)
    endforeach()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${view}")
  elseif(type MATCHES "LIBRARY$")
    target_include_directories(${target} PUBLIC "${view}")
  else()
    target_include_directories(${target} PRIVATE "${view}")
  endif()
endfunction()

# kelvora_add_library(<folder> [WIDGETS] SOURCES <file>... [DEPENDS <library>...] [LIBS <library>...])
# The static library of one folder of cmake/floors.txt, named kelvora_ and
# the folder with "/" as "_" (kelvora_plans for plans/, kelvora_plans_ui for
# plans/ui/), made of the sources named (relative to the calling
# CMakeLists). WIDGETS makes a widget library (Qt Widgets, moc, resources);
# any other is Qt-free.
#
# The library can use only what it links, so an upward include or call
# fails the build:
# - DEPENDS are our libraries it uses. Each must be made before it, on its
#   own floor or below, and a Qt-free library links no widget library (nor
#   Qt through LIBS); configuring stops otherwise. Making libraries only
#   after what they link also keeps the folders of a floor free of cycles.
# - Its include path holds its own folder's headers (kelvora_include_view)
#   and those of what it links, never the whole source tree: an include of
#   a folder it does not link is not found.
# - <library>_link_check is a program linked from every object of the
#   library and from nothing but what it links: a call into a library it
#   does not link is an undefined reference there, even when nothing else
#   pulls that object in.
function(kelvora_add_library folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(target kelvora_${name})
  get_property(floor GLOBAL PROPERTY "KELVORA_FLOOR_OF_${folder}")
  if(NOT floor)
    message(FATAL_ERROR "${folder}/ is on no floor of cmake/floors.txt")
  endif()
  foreach(dep IN LISTS ARG_DEPENDS)
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${target} links ${dep}, which is not made before it: a library "
                          "links only libraries made earlier, of its own floor or below")
    endif()
    get_target_property(dep_floor ${dep} KELVORA_FLOOR)
    get_target_property(dep_folder ${dep} KELVORA_FOLDER)
    get_target_property(dep_widgets ${dep} KELVORA_WIDGETS)
    if(NOT dep_floor)
      message(FATAL_ERROR "${target} names ${dep} in DEPENDS, which is no library of a floor: use LIBS")
    elseif(dep_floor GREATER floor)
      message(FATAL_ERROR "${target} (${folder}/, floor ${floor}) may not link ${dep} "
                          "(${dep_folder}/, floor ${dep_floor}): it lies above")
    elseif(dep_widgets AND NOT ARG_WIDGETS)
      message(FATAL_ERROR "${target} is Qt-free and may not link the widget library ${dep}")
    endif()
  endforeach()
  if(NOT ARG_WIDGETS)
    foreach(lib IN LISTS ARG_LIBS)
      if(lib MATCHES "^Qt")
        message(FATAL_ERROR "${target} is Qt-free and may not link ${lib}")
      endif()
    endforeach()
  endif()

  add_library(${target} STATIC ${ARG_SOURCES})
  kelvora_include_view(${target} "${folder}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    KELVORA_FLOOR ${floor} KELVORA_FOLDER "${folder}" KELVORA_WIDGETS ${ARG_WIDGETS})
  if(ARG_WIDGETS)
    target_link_libraries(${target} PUBLIC Qt6::Widgets)
    # Core headers use plain words such as "signals" as names (a plan's
    # signals); widget code spells Qt's keywords Q_SIGNALS, Q_SLOTS, Q_EMIT.
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  kelvora_set_warnings(${target})

  add_executable(${target}_link_check "${PROJECT_SOURCE_DIR}/cmake/link_check.cpp")
  target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  set_target_properties(${target}_link_check PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/link_checks")
endfunction()

# A core test links no widget library, so it never needs a display.
function(kelvora_refuse_widget_libraries name)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      get_target_property(widgets ${lib} KELVORA_WIDGETS)
      if(widgets)
        message(FATAL_ERROR "the core test ${name} may not link the widget library ${lib}: "
                            "make it a GUI test")
      endif()
    endif()
  endforeach()
endfunction()

# add_core_test(<folder>/<name> SOURCES ... LIBS ...)
# A test of the core: GoogleTest, no display, runs in every build. LIBS are
# the libraries it tests and what else it needs (kelvora_test_database,
# kelvora_test_video); every test gets the helpers of kelvora_test_support.
function(add_core_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  kelvora_refuse_widget_libraries(${name} ${ARG_LIBS})
  string(REPLACE "/" "_" target "test_${name}")
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kelvora_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  kelvora_set_warnings(${target})
  add_test(NAME ${name} COMMAND ${target})
  set_tests_properties(${name} PROPERTIES
    LABELS core
    ENVIRONMENT "KELVORA_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# add_gui_test(<folder>/<name> [PICTURES] SOURCES ... LIBS ...)
# A test of widgets, run on Qt's offscreen platform; built only with the GUI.
# Its main() comes from tests/support/gui_test_main.cpp (a QApplication).
# PICTURES: the pictures of views it writes land in the build folder
# (KELVORA_BUILD_DIR), for people to look at.
function(add_gui_test name)
  if(NOT KELVORA_WITH_GUI)
    return()
  endif()
  cmake_parse_arguments(ARG "PICTURES" "" "SOURCES;LIBS" ${ARGN})
  string(REPLACE "/" "_" target "test_${name}")
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kelvora_test_support kelvora_gui_test_main GTest::gtest GTest::gmock Qt6::Test)
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  if(ARG_PICTURES)
    target_compile_definitions(${target} PRIVATE KELVORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
  endif()
  kelvora_set_warnings(${target})
  add_test(NAME ${name} COMMAND ${target})
  set_tests_properties(${name} PROPERTIES
    LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${KELVORA_TEST_RUNTIME_DIR};KELVORA_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# add_kelvora_benchmark(<name> SOURCES ... LIBS ...)
# LIBS are the libraries it measures and what else it needs; the headers of
# bench/ and tests/ are on its include path.
function(add_kelvora_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} kelvora_bench_headers benchmark::benchmark benchmark::benchmark_main)
  kelvora_set_warnings(bench_${name})
endfunction()
