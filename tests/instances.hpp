#pragma once
// The benchmark instances file: one "numerator denominator" a line, then '#'
// and a tag (medium, hard, range, none, frontier) with optional notes.

#include <cstdint>
#include <string>
#include <vector>

struct Instance {
    std::int64_t a = 0, b = 0;
    std::string tag;
};

// Every instance in the file, in order; empty when it cannot be read.
std::vector<Instance> read_instances(const std::string& path);
