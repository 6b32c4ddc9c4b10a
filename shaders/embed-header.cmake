# Writes compiled SPIR-V modules into one C++ header as word arrays named
# after their files, in a namespace:
#   cmake -DOUTPUT=<file.h> -DINPUTS=<a.spv|b.spv...> -DNAMESPACE=<name> -P embed-header.cmake
set(body "// Generated from the shaders folder at build time; do not edit.\n#pragma once\n\n#include <cstdint>\n\nnamespace ${NAMESPACE} {\n")
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])" "0x\\4\\3\\2\\1u," words "${hex}")
  string(APPEND body "inline constexpr uint32_t ${name}[] = {${words}};\n")
endforeach()
string(APPEND body "} // namespace ${NAMESPACE}\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
