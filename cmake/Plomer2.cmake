# Each folder of src/ is one static library named plomer2_<folder>, and the
# libraries form a one-way stack: a library links only libraries below it
# (DEPENDS) and includes only their headers. tools/check-library-graph.py,
# run by the test suite, holds every library to that.
#
# The folders that draw windows (window, control, dialog, component, main)
# may link QtWidgets; every other folder is engine code and must not, so that
# rendering, export and the tests run headless.
set(PLOMER2_UI_FOLDERS window control dialog component menu_bar main)

# The warnings every target of ours is built with. CI turns them into errors
# (PLOMER2_WARNINGS_AS_ERRORS), so that no new one lands; a user's build
# keeps them warnings, so that a newer compiler's new ones break nothing.
option(PLOMER2_WARNINGS_AS_ERRORS "Fail the build on a compiler warning" OFF)
set(PLOMER2_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
if(PLOMER2_WARNINGS_AS_ERRORS)
  list(APPEND PLOMER2_WARNING_FLAGS -Werror)
endif()

# Precompiled standard, Qt and gtest headers for the libraries and test
# programs of many sources: they spend most of their compile time reading
# the same standard and Qt headers. Off by default: ccache does not reuse
# compilations that read a precompiled header, so a developer's rebuilds
# would lose more than they gain; CI, which builds once from nothing, turns
# it on. Each target has its own: GCC takes a precompiled header only where
# every macro matches, and the Qt modules linked (and Qt Test's folders)
# differ between targets.
option(PLOMER2_PRECOMPILED_HEADERS "Precompile the common headers of the larger libraries and test programs" OFF)
# Below this many sources, building the header costs more than it saves.
set(PLOMER2_PRECOMPILED_MIN_SOURCES 10)

# plomer2_precompile(<target> <header> <source count>): the header,
# precompiled for the target's C++ sources, when enabled and worth it.
function(plomer2_precompile target header count)
  if(PLOMER2_PRECOMPILED_HEADERS AND count GREATER_EQUAL PLOMER2_PRECOMPILED_MIN_SOURCES)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    # With the standard headers precompiled, GCC 12 at -O2 inlines <string>
    # differently and reports its known false -Warray-bounds,
    # -Wstringop-overflow and -Wstringop-overread on the moved temporary of
    # `std::string(...) + "x"`; builds without precompiled headers keep the
    # three warnings.
    target_compile_options(${target} PRIVATE
                           $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
endfunction()

# plomer2_library(<name> [FOLDERS folder...] [DEPENDS lib...] [SOURCES extra...])
# Globs the .cpp files of the current folder (not recursing into sub-folders,
# which may hold libraries of their own: plomer2_library(effect_builtin ...)
# in src/effect/builtin). FOLDERS names further folders of src/ whose
# namespaces cannot be layered apart; their files join this one library,
# and plomer2_<folder> names it too.
function(plomer2_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPENDS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(RELATIVE_PATH home ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(dirs ${home})
  foreach(folder ${ARG_FOLDERS})
    file(GLOB more CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND srcs ${more})
    list(APPEND dirs ${folder})
  endforeach()
  add_library(plomer2_${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(plomer2_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(plomer2_${name} PRIVATE ${PLOMER2_WARNING_FLAGS})
  target_link_libraries(plomer2_${name} PUBLIC ${ARG_DEPENDS})
  foreach(folder ${ARG_FOLDERS})
    string(REPLACE "/" "_" alias ${folder})
    add_library(plomer2_${alias} ALIAS plomer2_${name})
    set_property(GLOBAL APPEND PROPERTY PLOMER2_LIBRARY_ALIASES "plomer2_${alias}=plomer2_${name}")
  endforeach()
  list(LENGTH srcs source_count)
  if(name IN_LIST PLOMER2_UI_FOLDERS)
    plomer2_precompile(plomer2_${name} ${PROJECT_SOURCE_DIR}/cmake/precompiled/WindowLibrary.h ${source_count})
  else()
    plomer2_precompile(plomer2_${name} ${PROJECT_SOURCE_DIR}/cmake/precompiled/EngineLibrary.h ${source_count})
  endif()
  string(REPLACE ";" "," dir_list "${dirs}")
  set_property(GLOBAL APPEND PROPERTY PLOMER2_LIBRARIES plomer2_${name})
  set_property(GLOBAL PROPERTY PLOMER2_DIRS_plomer2_${name} ${dir_list})
  list(FIND PLOMER2_UI_FOLDERS ${name} ui_index)
  if(ui_index EQUAL -1)
    set_property(GLOBAL APPEND PROPERTY PLOMER2_ENGINE_LIBRARIES plomer2_${name})
  endif()
endfunction()

# plomer2_builtin_spirv(<source> <output>): compiles a built-in HLSL shader
# of shaders/ to SPIR-V at build time, checked by spirv-val; the stage comes
# from the name's prefix (ps_, vs_, else compute).
function(plomer2_builtin_spirv source output)
  find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
  find_program(SPIRV_VAL spirv-val REQUIRED)
  file(GLOB shader_includes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/shaders/*.hlsli)
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(folder ${output} DIRECTORY)
  string(SUBSTRING ${name} 0 3 prefix)
  if(prefix STREQUAL "ps_")
    set(stage frag)
  elseif(prefix STREQUAL "vs_")
    set(stage vert)
  else()
    set(stage comp)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${GLSLANG_VALIDATOR} -D -V --nsf --hlsl-offsets -fhlsl_functionality1 -g
            --stb 16 --ssb 32 --sib 48 --suavb 48 -S ${stage} -e main -o ${output} ${source}
    COMMAND ${SPIRV_VAL} --target-env vulkan1.3 ${output}
    DEPENDS ${source} ${shader_includes}
    COMMENT "Compiling shader ${name}"
    VERBATIM)
endfunction()

# plomer2_unsanitized(<variable> <library>): sets <variable> to the library
# for a helper program that runs under an address-space limit, which no
# sanitizer's reserved shadow memory leaves room for: the library itself in
# a build without sanitizers; else a twin compiled without them, linking
# twins of the plomer2 libraries it links (a library with the property
# PLOMER2_UNSANITIZED is taken as it is). The twins are made once every
# library exists, at the end of the configuration.
function(plomer2_unsanitized variable library)
  if(NOT PLOMER2_SANITIZE AND NOT PLOMER2_FUZZ)
    set(${variable} ${library} PARENT_SCOPE)
    return()
  endif()
  set(${variable} ${library}_unsanitized PARENT_SCOPE)
  # A deferred call reads its arguments when it runs: the names are written
  # into it now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL plomer2_make_unsanitized \"${library}\" \"${library}_unsanitized\")")
endfunction()

# The twin `twin` of `library` (see plomer2_unsanitized), made when missing.
function(plomer2_make_unsanitized library twin)
  if(TARGET ${twin})
    return()
  endif()
  get_target_property(aliased ${library} ALIASED_TARGET)
  if(aliased)
    set(library ${aliased})
  endif()
  get_target_property(sources ${library} SOURCES)
  get_target_property(folder ${library} SOURCE_DIR)
  set(absolute)
  foreach(source ${sources})
    if(IS_ABSOLUTE ${source})
      list(APPEND absolute ${source})
    else()
      list(APPEND absolute ${folder}/${source})
    endif()
  endforeach()
  add_library(${twin} STATIC ${absolute})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(values ${library} ${property})
    if(NOT values)
      set(values "")
    endif()
    list(FILTER values EXCLUDE REGEX "sanitize")
    set_target_properties(${twin} PROPERTIES ${property} "${values}")
  endforeach()
  get_target_property(links ${library} LINK_LIBRARIES)
  if(NOT links)
    set(links "")
  endif()
  set(twin_links)
  foreach(link ${links})
    set(inner ${link})
    if(TARGET ${link} AND link MATCHES "^plomer2_")
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      get_target_property(plain ${link} PLOMER2_UNSANITIZED)
      if(NOT plain)
        plomer2_make_unsanitized(${link} ${link}_unsanitized)
        set(inner ${link}_unsanitized)
      endif()
    endif()
    list(APPEND twin_links ${inner})
  endforeach()
  target_link_libraries(${twin} PUBLIC ${twin_links})
endfunction()

# plomer2_subfolders(): adds the sub-folders of the current folder that
# have a CMakeLists.txt of their own (libraries built on the folder's own).
function(plomer2_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# plomer2_write_library_graph(<file>): every library with its folders and
# direct links, one line each ("name|folder,...|link;..."), plus the aliases
# ("alias=name"), for the graph check of the test suite.
function(plomer2_write_library_graph file)
  get_property(libs GLOBAL PROPERTY PLOMER2_LIBRARIES)
  # The interface library that gathers the engine counts as one more node.
  if(TARGET plomer2_core)
    list(APPEND libs plomer2_core)
  endif()
  get_property(aliases GLOBAL PROPERTY PLOMER2_LIBRARY_ALIASES)
  get_property(engine GLOBAL PROPERTY PLOMER2_ENGINE_LIBRARIES)
  set(text "")
  foreach(lib ${libs})
    get_property(dirs GLOBAL PROPERTY PLOMER2_DIRS_${lib})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${lib} LINK_LIBRARIES)
    endif()
    if(NOT links)
      set(links "")
    endif()
    list(FIND engine ${lib} engine_index)
    if(engine_index EQUAL -1 AND NOT lib STREQUAL "plomer2_core")
      set(kind ui)
    else()
      set(kind engine)
    endif()
    string(APPEND text "${lib}|${kind}|${dirs}|${links}\n")
  endforeach()
  foreach(alias ${aliases})
    string(APPEND text "${alias}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# plomer2_test(<name> SOURCES... LIBS...): one GoogleTest executable whose
# tests CTest discovers one by one, each run (and the discovery too) by the
# test launcher (PLOMER2_TEST_LAUNCHER, tests/CMakeLists.txt), which fails a
# run whose program ended before its tests reported.
function(plomer2_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} plomer2_testmain)
  list(LENGTH ARG_SOURCES source_count)
  if(plomer2_testwidgets IN_LIST ARG_LIBS)
    plomer2_precompile(${name} ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledWidgetTest.h ${source_count})
  else()
    plomer2_precompile(${name} ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledTest.h ${source_count})
  endif()
  # Case tables leave the members after the ones they name to their defaults.
  target_compile_options(${name} PRIVATE ${PLOMER2_WARNING_FLAGS} -Wno-missing-field-initializers)
  # The launcher goes before the program through the property that
  # gtest_discover_tests puts before each command it makes (CMake 3.25 has
  # no launcher property of tests).
  if(PLOMER2_TEST_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PLOMER2_TEST_LAUNCHER})
    add_dependencies(${name} plomer2-test-launcher)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
