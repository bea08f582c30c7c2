#pragma once
// Sets the decoder's global pseudo-form switches for one test and restores them.
#include "N64Zarnet/mips_decoder.hpp"

#include <array>

namespace n64zarnet_test {

class PseudoConfig {
public:
    // `recompiler`: beqz, bnez, move, not and bal off (the recompiler's set-up);
    // otherwise every form on (the decoder's initial state).
    explicit PseudoConfig(bool recompiler) {
        using N64Zarnet::mips::Pseudo;
        for (size_t i = 0; i < saved_.size(); ++i) saved_[i] = N64Zarnet::mips::pseudo_enabled(Pseudo(i));
        for (size_t i = 0; i < saved_.size(); ++i) N64Zarnet::mips::set_pseudo_enabled(Pseudo(i), true);
        if (recompiler) {
            for (Pseudo p : {Pseudo::beqz, Pseudo::bnez, Pseudo::move, Pseudo::not_, Pseudo::bal})
                N64Zarnet::mips::set_pseudo_enabled(p, false);
        }
    }
    ~PseudoConfig() {
        for (size_t i = 0; i < saved_.size(); ++i)
            N64Zarnet::mips::set_pseudo_enabled(N64Zarnet::mips::Pseudo(i), saved_[i]);
    }
    PseudoConfig(const PseudoConfig&) = delete;
    PseudoConfig& operator=(const PseudoConfig&) = delete;

private:
    std::array<bool, static_cast<size_t>(N64Zarnet::mips::Pseudo::count)> saved_{};
};

}  // namespace n64zarnet_test
