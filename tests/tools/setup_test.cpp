// quor setup from nothing, as a new user meets it: the real tool and engine in a private home
// (data and configuration folders of their own, never the real store), then games that must
// open from the book and end on the databases it built.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine_library.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

const std::string QUOR = QUOR_BINARY_DIR "/tools/quor";
const std::string ENGINE = QUOR_BINARY_DIR "/src/libquor.so";

std::string readfile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

struct Finished {
    int status; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

class Setup : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/quor-setup-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home = folder;
        data = home / "data";
        config = home / "config";
        work = home / "work";
        fs::create_directories(work);
    }
    void TearDown() override { fs::remove_all(home); }

    // The environment of the tool: this process's, with the home and the two base folders
    // replaced by private ones.
    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (char **entry = environ; *entry != nullptr; entry++) {
            const std::string e = *entry;
            if (e.rfind("HOME=", 0) != 0 && e.rfind("XDG_DATA_HOME=", 0) != 0 && e.rfind("XDG_CONFIG_HOME=", 0) != 0)
                env.push_back(e);
        }
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_DATA_HOME=" + data.string());
        env.push_back("XDG_CONFIG_HOME=" + config.string());
        return env;
    }

    // Starts the tool in the work folder, in a process group of its own, with input on its
    // standard input; its output goes to files read back by finish.
    pid_t start(const std::vector<std::string> &args, const std::string &input = "") {
        std::ofstream(work / "stdin") << input;
        std::vector<std::string> words = {QUOR};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = environment();
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, (work / "stdin").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, (work / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (work / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // The tool's working directory is the work folder: the spawned shell-less child
        // inherits this process's, so change it around the spawn.
        const fs::path previous = fs::current_path();
        fs::current_path(work);
        pid_t child = -1;
        const int failed = posix_spawn(&child, QUOR.c_str(), &files, &attributes, argv.data(), envp.data());
        fs::current_path(previous);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(failed, 0) << strerror(failed);
        return child;
    }

    Finished finish(pid_t child) {
        int raw = 0;
        EXPECT_EQ(waitpid(child, &raw, 0), child);
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return {status, readfile(work / "stdout"), readfile(work / "stderr")};
    }

    Finished run(const std::vector<std::string> &args, const std::string &input = "") {
        return finish(start(args, input));
    }

    // The database folder in the engine's stored settings, read back through the engine.
    std::string storeddbpath() {
        const std::string text = readfile(config / "Veltmark/Quor/settings");
        const std::string key = "\"DBpath\"=\"";
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return "(none)";
        const size_t begin = at + key.size();
        return text.substr(begin, text.find('"', begin) - begin);
    }

    fs::path home, data, config, work;
};

// From an empty home: the set-up puts the book and a small set in place and points the
// settings at it; a second run does nothing; a game from the start opens with a book move,
// and an ending inside the set is claimed from the databases.
TEST_F(Setup, FromNothingToBookAndDatabaseMoves) {
    const fs::path quor = data / "quor";
    const Finished first = run({"setup", "--pieces", "3"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_TRUE(contains(first.out, "endgame databases of 2 to 3 pieces: ")) << "the cost is stated\n" << first.out;
    EXPECT_TRUE(contains(first.out, "book: copied to " + (quor / "engines/book.bin").string())) << first.out;
    EXPECT_TRUE(fs::exists(quor / "db/db3.cpr"));
    EXPECT_FALSE(fs::exists(quor / "db/dbgen-work")) << "the generator's work is not needed once the sets are built";
    EXPECT_EQ(storeddbpath(), (quor / "db").string());

    const Finished again = run({"setup"});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(contains(again.out, "everything is in place, nothing to do")) << again.out;
    EXPECT_FALSE(contains(again.out, "building")) << again.out;

    const Finished opening = run({"play", "--white", "--time", "0.1", "--pdn", "games.pdn"}, "quit\n");
    ASSERT_EQ(opening.status, 0) << opening.out << opening.err;
    const std::string first_line = opening.out.substr(0, opening.out.find('\n'));
    EXPECT_TRUE(contains(first_line, "book " + (quor / "engines/book.bin").string())) << first_line;
    EXPECT_TRUE(contains(first_line, "databases of 2 to 3 pieces in " + (quor / "db").string())) << first_line;
    // The engine's first reply is the book's: its moves with their values, or the one it plays.
    const size_t thinking = opening.out.find("is thinking...\n");
    ASSERT_NE(thinking, std::string::npos) << opening.out;
    const size_t reply = thinking + strlen("is thinking...\n");
    const std::string reply_line = opening.out.substr(reply, opening.out.find('\n', reply) - reply);
    EXPECT_EQ(reply_line.rfind("Quor 1.88: book ", 0), 0u) << reply_line;
    EXPECT_FALSE(contains(reply_line, "not found in book")) << reply_line;

    // A king against a king, the engine to move: drawn, and only the databases know it for sure.
    const Finished ending = run({"play", "--black", "--fen", "W:WK30:BK1", "--time", "0.1", "--pdn", "games.pdn"},
                                "quit\n");
    ASSERT_EQ(ending.status, 0) << ending.out << ending.err;
    EXPECT_TRUE(contains(ending.out, "claims a database draw")) << ending.out;

    const Finished analysis = run({"analyze", "W:WK30:BK1", "--time", "0.1"});
    ASSERT_EQ(analysis.status, 0) << analysis.out << analysis.err;
    EXPECT_TRUE(contains(analysis.out.substr(0, analysis.out.find('\n')), "databases of 2 to 3 pieces"))
        << analysis.out;
}

// A database folder the user already chose stays, and nothing is built unless asked for; the
// engine's first line names that folder.
TEST_F(Setup, KeepsTheDatabaseFolderTheSettingsName) {
    const fs::path theirs = home / "their-databases";
    {
        // The settings are written by the engine itself, as a host would.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        quor::tools::EngineLibrary engine;
        char error[quor::tools::ENGINE_ERROR_SIZE];
        ASSERT_TRUE(quor::tools::loadengine(ENGINE.c_str(), engine, error, sizeof error)) << error;
        char reply[quor::tools::ENGINE_REPLY_SIZE];
        const std::string command = "set dbpath " + theirs.string();
        ASSERT_TRUE(quor::tools::enginecommandtext(engine, command.c_str(), reply));
        unsetenv("XDG_CONFIG_HOME");
    }
    const Finished r = run({"setup"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "the settings name " + theirs.string() + "; kept as they are")) << r.out;
    EXPECT_EQ(storeddbpath(), theirs.string());
    EXPECT_FALSE(fs::exists(data / "quor/db/db2.idx"));
    EXPECT_TRUE(fs::exists(data / "quor/engines/book.bin"));

    const Finished asked = run({"setup", "--pieces", "2"});
    ASSERT_EQ(asked.status, 0) << asked.out << asked.err;
    EXPECT_TRUE(contains(asked.out, "the settings name " + theirs.string() + "; kept as they are")) << asked.out;
    EXPECT_TRUE(fs::exists(data / "quor/db/db2.idx"));
    EXPECT_EQ(storeddbpath(), theirs.string());
}

// Ctrl-C during the build ends the set-up as interrupted, recording no choice; the next run
// keeps the book and the setting it left and completes the set.
TEST_F(Setup, InterruptedSetupResumes) {
    const pid_t child = start({"setup", "--pieces", "5"});
    const fs::path db = data / "quor/db";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The index file is renamed into place last: with it the two-piece set is complete.
    while (!fs::exists(db / "db2.idx") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(db / "db2.idx"));
    kill(-child, SIGINT); // as the terminal does: the whole foreground group
    const Finished stopped = finish(child);
    EXPECT_EQ(stopped.status, 130) << stopped.out << stopped.err;
    EXPECT_TRUE(contains(stopped.err, "run it again")) << stopped.err;
    EXPECT_FALSE(fs::exists(db / "db5.idx"));
    EXPECT_FALSE(fs::exists(data / "quor/setup.txt")) << "an unfinished set-up records no choice";
    const bool three_done = fs::exists(db / "db3.idx"); // only if it beat the signal

    const Finished resumed = run({"setup", "--pieces", "3"});
    ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
    if (three_done) {
        EXPECT_TRUE(contains(resumed.out, "nothing to do")) << resumed.out;
    } else {
        EXPECT_TRUE(contains(resumed.out, "book: in place")) << resumed.out;
        EXPECT_TRUE(contains(resumed.out, "database folder: set to " + db.string() + " already")) << resumed.out;
    }
    EXPECT_TRUE(fs::exists(db / "db3.idx"));
    EXPECT_TRUE(contains(run({"setup"}).out, "nothing to do"));
}

TEST_F(Setup, RefusesPieceCountsItDoesNotBuild) {
    for (const char *pieces : {"1", "7", "six", "-1"}) {
        const Finished r = run({"setup", "--pieces", pieces});
        EXPECT_EQ(r.status, 2) << pieces << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, "--pieces")) << r.err;
        EXPECT_FALSE(fs::exists(data / "quor")) << "nothing is done after a usage error";
    }
}

} // namespace
