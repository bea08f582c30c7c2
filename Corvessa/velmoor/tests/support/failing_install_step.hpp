// One step of the mod installer's commit (zarnet/mod_install.hpp) failing
// with an errno for one file, through its seam, while the object lives: a
// folder in the way, a full disk or a read-only folder as the commit meets
// them, also for root. Only for tests that link libzarnet.
#pragma once

#include <string>
#include <utility>

#include "zarnet/mod_install.hpp"

namespace zarnet_test {

class FailingInstallStep {
public:
    FailingInstallStep(zarnet::mods::detail::InstallStep step, std::string name, int error) {
        fault() = {step, std::move(name), error};
        zarnet::mods::detail::set_install_step_call(&fail);
    }
    ~FailingInstallStep() { zarnet::mods::detail::set_install_step_call(nullptr); }
    FailingInstallStep(const FailingInstallStep&) = delete;
    FailingInstallStep& operator=(const FailingInstallStep&) = delete;

private:
    struct Fault {
        zarnet::mods::detail::InstallStep step{};
        std::string name;
        int error = 0;
    };
    // Written before the seam is set, read by the commit on any thread.
    static Fault& fault() {
        static Fault current;
        return current;
    }
    static int fail(zarnet::mods::detail::InstallStep step, const std::string& name, bool after) {
        return !after && step == fault().step && name == fault().name ? fault().error : 0;
    }
};

}  // namespace zarnet_test
