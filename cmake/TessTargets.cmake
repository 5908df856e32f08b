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
function(tess_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE tess_options ${ARG_LINKS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TESSARINE_BIN=${CMAKE_BINARY_DIR}/bin"
    DISCOVERY_TIMEOUT 60)
endfunction()

include(GoogleTest)
