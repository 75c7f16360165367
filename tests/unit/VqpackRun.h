#pragma once
// Runs the builder in-process the way its command line does, with what it
// prints captured, for the builder's tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands.h"

namespace ux::test {

struct TRun {
    int code;
    std::string out, err;
};

inline TRun Vqpack(const std::vector<std::string>& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = vqpack::RunVqpack(args, "");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {code, out, err};
}

}  // namespace ux::test
