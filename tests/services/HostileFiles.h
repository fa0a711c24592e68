// Damaged and hostile file contents that no store may crash on or silently destroy.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/services/StderrCapture.h"

namespace nimbral::test {

struct HostileFile {
    std::string name;
    std::function<void(const std::filesystem::path&)> write;
};

inline std::vector<HostileFile> hostileFiles() {
    return {
        {"truncated JSON", [](const auto& p) { writeText(p, "{\n  \"presets\": [\n    {\"name\": \"Ca"); }},
        {"binary garbage", [](const auto& p) { writeText(p, std::string("\x7f" "ELF\x02\x01\x00\xff\xfe\x80", 10)); }},
        {"empty file", [](const auto& p) { writeText(p, ""); }},
        {"deep nesting", [](const auto& p) { writeText(p, std::string(200000, '[') + std::string(200000, ']')); }},
        {"invalid UTF-8", [](const auto& p) { writeText(p, "{\"name\": \"\xc3\x28\", \"lastInputDir\": \"\xff\"}"); }},
        {"100 MB file", [](const auto& p) {
             writeText(p, "{");
             std::filesystem::resize_file(p, 100u << 20);  // sparse: cheap to make
         }},
    };
}

}  // namespace nimbral::test
