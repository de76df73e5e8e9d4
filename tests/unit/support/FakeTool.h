// A tool library for the tests of the request wrappers: it answers what the test tells it and
// keeps what the last request carried. Built as Z91.so in a folder of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FakeToolAnswer {
    int32_t result = 0;
    int32_t extraBlock = 0;
    std::vector<std::optional<std::string>> outputs;
};

struct FakeToolSeen {
    int calls = 0;
    int32_t command = -1;
    int32_t paramA = 0;
    int32_t paramB = 0;
    int32_t extraBlock = 0;
    std::vector<std::optional<std::string>> inputs;  // the first inputCount
};

extern "C" {
typedef void (*FakeToolSetFunction)(const FakeToolAnswer* answer);
typedef const FakeToolSeen* (*FakeToolSeenFunction)();
}
