# Writes a SPIR-V module as a C++ byte array with its size (run with cmake -P).
# Inputs: INPUT (.spv), OUTPUT (.cpp), NAME (program name).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR remainder "${hex_length} % 8")
if(NOT remainder EQUAL 0 OR hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is not a whole number of 32-bit words")
endif()
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.
#include <cstdint>

extern const uint8_t ${NAME}BlobSPIRV[];
extern const uint64_t ${NAME}BlobSPIRV_size;
alignas(4) const uint8_t ${NAME}BlobSPIRV[] = {
    ${bytes}
};
const uint64_t ${NAME}BlobSPIRV_size = ${size};
")
