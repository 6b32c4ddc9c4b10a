# Each folder of src/ is one static library named plomer2_<folder>. The
# folders that draw windows (window, control, dialog, component, menu, main)
# may link QtWidgets; every other folder is engine code and must not, so that
# rendering, export and the tests run headless.
set(PLOMER2_UI_FOLDERS window control dialog component menu main)

# plomer2_library(<folder-name> [DEPENDS lib...] [SOURCES extra...])
# Globs the .cpp files of the current folder (not recursing into folders that
# have their own CMakeLists.txt).
function(plomer2_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(plomer2_${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(plomer2_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(plomer2_${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_link_libraries(plomer2_${name} PUBLIC ${ARG_DEPENDS})
  # Namespaces that call each other (edit and undo, edit and effect) form
  # cycles of static libraries; repeating the cycle on the link line lets
  # the linker resolve references first seen late in it.
  set_property(TARGET plomer2_${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  list(FIND PLOMER2_UI_FOLDERS ${name} ui_index)
  if(ui_index EQUAL -1)
    set_property(GLOBAL APPEND PROPERTY PLOMER2_ENGINE_LIBRARIES plomer2_${name})
  endif()
endfunction()

# plomer2_test(<name> SOURCES... LIBS...): one GoogleTest executable whose
# tests CTest discovers one by one.
function(plomer2_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} plomer2_testmain)
  target_compile_options(${name} PRIVATE -Wall -Wno-unused-parameter)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
