/*
 * Reads the benchmark list line by line, keeping each line that starts with two integers and
 * skipping blank or comment-only ones.
 */
#include "instances.hpp"

#include <fstream>
#include <sstream>

std::vector<Instance> read_instances(const std::string& path) {
    std::ifstream file(path);
    std::vector<Instance> found;
    std::string line;
    while (std::getline(file, line)) {
        // Without a '#', hash is npos, so substr keeps the whole line and the tag stays empty.
        const auto hash = line.find('#');
        Instance instance;
        if (!(std::istringstream(line.substr(0, hash)) >> instance.a >> instance.b)) continue;
        if (hash != std::string::npos) std::istringstream(line.substr(hash + 1)) >> instance.tag;
        // "hard," and "none:" carry punctuation before their notes.
        while (!instance.tag.empty() && (instance.tag.back() == ',' || instance.tag.back() == ':')) instance.tag.pop_back();
        found.push_back(instance);
    }
    return found;
}
