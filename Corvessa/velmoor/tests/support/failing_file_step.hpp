// One step of the safe writes (zarnet/files.hpp) failing with an errno for
// one file, through their fault seam, while the object lives: a read-only
// folder or a full disk as the writers meet them, also for root. Only for
// tests that link libzarnet.
#pragma once

#include <filesystem>
#include <utility>

#include "zarnet/files.hpp"

namespace zarnet_test {

class FailingFileStep {
public:
    FailingFileStep(std::filesystem::path path, zarnet::detail::FileStep step, int error) {
        fault() = {std::move(path), step, error};
        zarnet::detail::set_file_fault_call(&fail);
    }
    ~FailingFileStep() { zarnet::detail::set_file_fault_call(nullptr); }
    FailingFileStep(const FailingFileStep&) = delete;
    FailingFileStep& operator=(const FailingFileStep&) = delete;

private:
    struct Fault {
        std::filesystem::path path;
        zarnet::detail::FileStep step{};
        int error = 0;
    };
    // Written before the seam is set, read by the writers on any thread.
    static Fault& fault() {
        static Fault current;
        return current;
    }
    static int fail(const std::filesystem::path& path, zarnet::detail::FileStep step) {
        return path == fault().path && step == fault().step ? fault().error : 0;
    }
};

}  // namespace zarnet_test
