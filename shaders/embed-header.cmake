# Writes compiled SPIR-V modules into one C++ header as word arrays named
# after their files, in a namespace:
#   cmake -DOUTPUT=<file.h> -DINPUTS=<a.spv|b.spv...> -DNAMESPACE=<name> -P embed-header.cmake
include(${CMAKE_CURRENT_LIST_DIR}/spirv-words.cmake)
set(body "// Generated from the shaders folder at build time; do not edit.\n#pragma once\n\n#include <cstdint>\n\nnamespace ${NAMESPACE} {\n")
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME_WE)
  spirv_words(${input} words)
  string(APPEND body "inline constexpr uint32_t ${name}[] = {${words}};\n")
endforeach()
string(APPEND body "} // namespace ${NAMESPACE}\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
