// Fixture for generated code that runs on guest memory and a register file:
// one guest reservation per test suite, its first 64 KiB cleared and a fresh
// context before each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "velmoor/guest_memory.hpp"
#include "zarnet.h"

namespace n64zarnet_test {

class GuestContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { memory_ = new velmoor::GuestMemory(); }
    static void TearDownTestSuite() {
        delete memory_;
        memory_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(memory_->valid()) << memory_->error();
        rdram_ = memory_->base();
        std::memset(rdram_, 0, 0x10000);
        zarnet_init_context(&ctx_);
    }

    static inline velmoor::GuestMemory* memory_ = nullptr;
    uint8_t* rdram_ = nullptr;
    zarnet_context ctx_{};
};

}  // namespace n64zarnet_test
