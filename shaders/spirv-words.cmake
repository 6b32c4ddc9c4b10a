# spirv_words(<file.spv> <variable>): the file's 32-bit words as C++
# literals ("0x07230203u,..."), each read from four bytes in little-endian
# order, as SPIR-V modules are written; for the embedding scripts.
function(spirv_words input variable)
  file(READ ${input} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])" "0x\\4\\3\\2\\1u," words "${hex}")
  set(${variable} "${words}" PARENT_SCOPE)
endfunction()
