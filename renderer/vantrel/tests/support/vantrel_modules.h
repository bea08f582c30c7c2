// Shared pieces of the fixture modules: a fragment program writing one float
// output, with the usual scalar types and a few constants.
#pragma once

#include <string>

#include "vantrel_fixture.h"

namespace vantrel_test {

inline const std::string FragmentHeader = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out
OpExecutionMode %main OriginUpperLeft
)";

// `decorations` go after the output's location; `globals` after the common
// types and constants; `code` is the body of main after its first label.
inline Module fragment(const std::string &decorations, const std::string &globals, const std::string &code) {
    return Module(FragmentHeader, "OpDecorate %out Location 0\n" + decorations + R"(
%void = OpTypeVoid
%fn = OpTypeFunction %void
%bool = OpTypeBool
%uint = OpTypeInt 32 0
%int = OpTypeInt 32 1
%float = OpTypeFloat 32
%ptr = OpTypePointer Output %float
%out = OpVariable %ptr Output
%f0 = OpConstant %float 0
%f1 = OpConstant %float 1
%f2 = OpConstant %float 2
)" + globals + R"(
%main = OpFunction %void None %fn
%entry = OpLabel
)" + code + "\nOpFunctionEnd\n");
}

} // namespace vantrel_test
