# tess_logic_library(<folder> SOURCES ... [LINKS ...]) builds tess_<folder>: plain logic, Qt Core and
# Qt SQL only. tess_ui_library(<folder> SOURCES ... [LINKS ...]) builds tess_<folder>_ui: the windows,
# which link Qt Widgets. A window's logic can never reach into a widget the other way round, because
# the logic library does not link Widgets at all.
function(tess_logic_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  set(target tess_${folder})
  add_library(${target} STATIC ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PUBLIC tess_options Qt6::Core Qt6::Sql ${ARG_LINKS})
endfunction()

function(tess_ui_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  set(target tess_${folder}_ui)
  add_library(${target} STATIC ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(${target} PUBLIC tess_options tess_${folder} Qt6::Widgets ${ARG_LINKS})
endfunction()

# tess_test(<name> SOURCES ... LINKS ...): one GoogleTest program, its cases registered with CTest.
# SERIAL runs its cases alone: for timing-sensitive exchanges with the simulated reader.
# BOTH_LOCALES registers every case twice: under C.UTF-8, and under zh_CN.UTF-8 with the suffix
# ".zh_CN", as a Chinese desktop runs the program (fontconfig then names fonts in Chinese).
function(tess_test name)
  cmake_parse_arguments(ARG "SERIAL;BOTH_LOCALES" "" "SOURCES;LINKS" ${ARGN})
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE tess_options ${ARG_LINKS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # The test environment goes in through `cmake -E env` in front of the program, for listing the
  # cases and for running each one. An ENVIRONMENT list in PROPERTIES would be split by
  # gtest_discover_tests (CMake 3.25), and only its first variable would reach the tests.
  # The locale comes from the tests' ENVIRONMENT where a program runs under both; one variable
  # there reaches the tests whole.
  set(environment QT_QPA_PLATFORM=offscreen)
  if(NOT ARG_BOTH_LOCALES)
    list(APPEND environment LC_ALL=C.UTF-8)
  endif()
  if(TESS_SANITIZE)
    # Any report fails the test; leaks inside system libraries are suppressed, each one commented.
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1"
         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
         "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${environment}")
  if(ARG_BOTH_LOCALES)
    gtest_discover_tests(${name} PROPERTIES ${serial} ENVIRONMENT LC_ALL=C.UTF-8 DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name} TEST_SUFFIX .zh_CN PROPERTIES ${serial} ENVIRONMENT LC_ALL=zh_CN.UTF-8
                         DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} PROPERTIES ${serial} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

include(GoogleTest)

# tess_folder(<folder> [LINKS ...] [UI_LINKS ...]): the usual folder. Every .cpp/.h in the folder and
# its subfolders is logic (tess_<folder>) except windows, *_window.* and *_dialog.*, and what makes
# several windows, *_windows.*, which go to tess_<folder>_ui.
function(tess_folder folder)
  cmake_parse_arguments(ARG "" "" "LINKS;UI_LINKS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(logic)
  set(ui)
  foreach(f ${all})
    get_filename_component(n ${f} NAME)
    if(n MATCHES "_(window|windows|dialog)\\.(cpp|h)$")
      list(APPEND ui ${f})
    elseif(NOT n STREQUAL "main.cpp")
      list(APPEND logic ${f})
    endif()
  endforeach()
  if(NOT logic)
    set(logic ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  tess_logic_library(${folder} SOURCES ${logic} LINKS ${ARG_LINKS})
  if(NOT ui)
    set(ui ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  tess_ui_library(${folder} SOURCES ${ui} LINKS ${ARG_UI_LINKS})
endfunction()

# tess_folder_tests(<folder> LINKS ... UI_LINKS ... [UI_TESTS ...] [UI_FIXTURES ...] [PDF_TESTS ...]):
# every *_test.cpp in the folder is one test program test_<folder>_<name>; those named in PDF_TESTS
# read printed text back and run under both locales (BOTH_LOCALES above). A logic test links the logic libraries
# (LINKS) and runs under a QGuiApplication; a window test (*_window_test.cpp, *_dialog_test.cpp and
# those named in UI_TESTS) adds the window libraries (UI_LINKS) and runs under a QApplication. The
# folder's fixtures (*_fixture.cpp) are compiled once: tess_test_<folder>_fixtures holds those of
# the logic tests, tess_test_<folder>_ui_fixtures those named in UI_FIXTURES.
function(tess_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "LINKS;UI_LINKS;UI_TESTS;UI_FIXTURES;PDF_TESTS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  set(logic_fixtures)
  set(ui_fixtures)
  foreach(f ${fixtures})
    get_filename_component(n ${f} NAME_WE)
    if(n IN_LIST ARG_UI_FIXTURES)
      list(APPEND ui_fixtures ${f})
    else()
      list(APPEND logic_fixtures ${f})
    endif()
  endforeach()
  set(logic_links tess_test_support ${ARG_LINKS})
  if(logic_fixtures)
    tess_test_fixtures(tess_test_${folder}_fixtures SOURCES ${logic_fixtures} LINKS ${logic_links})
    list(APPEND logic_links tess_test_${folder}_fixtures)
  endif()
  set(ui_links ${logic_links} tess_test_support_ui ${ARG_UI_LINKS})
  if(ui_fixtures)
    tess_test_fixtures(tess_test_${folder}_ui_fixtures SOURCES ${ui_fixtures} LINKS ${ui_links})
    list(APPEND ui_links tess_test_${folder}_ui_fixtures)
  endif()
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    set(locales)
    if(n IN_LIST ARG_PDF_TESTS)
      set(locales BOTH_LOCALES)
    endif()
    if(n MATCHES "_(window|dialog)_test$" OR n IN_LIST ARG_UI_TESTS)
      tess_test(test_${folder}_${n} ${locales} SOURCES ${t} LINKS tess_test_main_ui ${ui_links})
    else()
      tess_test(test_${folder}_${n} ${locales} SOURCES ${t} LINKS tess_test_main ${logic_links})
    endif()
  endforeach()
endfunction()

# tess_test_fixtures(<target> SOURCES ... LINKS ...): a folder's test fixtures, compiled once for
# all its test programs.
function(tess_test_fixtures target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PUBLIC tess_options ${ARG_LINKS} GTest::gtest GTest::gmock)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
