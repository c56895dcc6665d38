// A private home for one test: HOME and the XDG folders point into a fresh temporary folder,
// so nothing a test does reaches the real user's settings, documents or runtime files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace quortest {

// The whole file, or nothing when it cannot be read.
inline std::string readfile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Sandbox {
    std::string root;

    Sandbox() {
        const char *base = getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/quortest-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            abort();
        root = pattern;
        for (const char *folder : {"/home", "/config", "/runtime", "/documents"})
            std::filesystem::create_directory(root + folder);
        std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root + "/documents").c_str(), 1);
    }
    ~Sandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    std::string settingsfile() const { return root + "/config/Veltmark/Quor/settings"; }
    // The folders the log needs; the engine never makes them itself.
    std::string makelogfolder() const {
        std::filesystem::create_directories(root + "/documents/Veltmark/Quor");
        return root + "/documents/Veltmark/Quor";
    }
};

} // namespace quortest
