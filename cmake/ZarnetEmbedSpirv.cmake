# Writes a SPIR-V module as a C++ array of 32-bit words (run with cmake -P).
# Inputs: INPUT (.spv), OUTPUT (header), NAME (array name).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR remainder "${hex_length} % 8")
if(NOT remainder EQUAL 0 OR hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is not a whole number of 32-bit words")
endif()
# Bytes are little-endian words: reorder each group of four bytes.
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u," words "${hex}")
string(REGEX REPLACE "((0x........u,){8})" "\\1\n    " words "${words}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#pragma once\n#include <cstdint>\n\ninline constexpr uint32_t ${NAME}[] = {\n    ${words}\n};\n")
