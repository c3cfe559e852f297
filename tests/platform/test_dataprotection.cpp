// The per-user data protection: texts sealed under a key that only this user's folder
// holds, and nothing else can open them.
#include "DataProtection.h"
#include "FileSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t Overhead = 24 + 16; // nonce and authenticator

// A configuration folder of its own that does not exist yet.
class DataProtectionTest : public ::testing::Test {
protected:
    // The old TScopedEnv is destroyed before the new one is built. With the assignment alone the
    // order would be reversed, and whatever the old one does on destruction would come after the
    // new setting.
    void UseConfig(const std::string& name) {
        env.reset();
        env = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", dir.File(name));
    }
    std::string KeyFile(const std::string& config = "config") const {
        return dir.File(config) + "/orbiton/data-protection.key";
    }
    void SetUp() override { UseConfig("config"); }

    // Declared before env, so it is destroyed after it: the folder outlives the setting that
    // points into it.
    TTempDir dir;
    std::unique_ptr<TScopedEnv> env;
};

} // namespace

TEST_F(DataProtectionTest, TextsComeBackAsTheyWereSealed) {
    // The explicit length keeps the zero byte and the "b" after it; without it the string would
    // end at "a".
    const std::string texts[] = {"", "secret", "hasło żółw", std::string("a\0b", 3),
                                 std::string(5000, '\xFF')};
    for (const std::string& text : texts) {
        // The old content shows that opening replaces the output, even when the sealed text is
        // empty.
        std::string sealed, plain = "old";
        ASSERT_TRUE(ProtectData(text, sealed)) << text;
        // Sealing adds a fixed 40 bytes: "secret" becomes 46, and an empty text still takes 40.
        EXPECT_EQ(sealed.size(), Overhead + text.size());
        // An empty string is found at position 0 of any string, so the check would fail for it.
        if (!text.empty()) {
            EXPECT_EQ(sealed.find(text), std::string::npos);
        }
        ASSERT_TRUE(UnprotectData(sealed, plain));
        EXPECT_EQ(plain, text);
    }
}

TEST_F(DataProtectionTest, TheKeyIsMadeOnFirstUseForThisUserOnly) {
    std::string first, second;
    ASSERT_TRUE(ProtectData("secret", first));
    EXPECT_EQ(ModeOf(KeyFile()), 0600u);
    EXPECT_EQ(ModeOf(dir.File("config")), 0700u);
    EXPECT_EQ(ModeOf(dir.File("config") + "/orbiton"), 0700u);
    EXPECT_EQ(std::filesystem::file_size(KeyFile()), 32u);
    // A random nonce each time: the same text never seals the same way.
    ASSERT_TRUE(ProtectData("secret", second));
    EXPECT_NE(first, second);
    // The key file must be alone in its folder, with nothing left over from making it.
    EXPECT_EQ(std::vector<std::string>{"data-protection.key"}, FilesIn(dir.File("config") + "/orbiton"));
}

TEST_F(DataProtectionTest, AnotherUsersKeyOrDamagedDataOpensNothing) {
    std::string sealed;
    ASSERT_TRUE(ProtectData("secret", sealed));

    std::vector<std::string> damaged;
    // Flips one bit at the first and last byte of the nonce (0 and 23), of the authenticator (24
    // and 39), and at the last byte of the text.
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{23}, std::size_t{24}, std::size_t{39}, sealed.size() - 1}) {
        damaged.push_back(sealed);
        damaged.back()[at] = static_cast<char>(damaged.back()[at] ^ 0x01);
    }
    damaged.push_back(sealed.substr(0, sealed.size() - 1));
    damaged.push_back(sealed + "x");
    damaged.push_back(sealed.substr(0, Overhead - 1));
    damaged.push_back("");
    damaged.push_back("secret"); // a password in clear
    for (const std::string& data : damaged) {
        std::string plain = "unchanged";
        EXPECT_FALSE(UnprotectData(data, plain)) << data.size();
        // A failed call must leave the caller's output as it was.
        EXPECT_EQ(plain, "unchanged");
    }

    // Another user's folder: without a key nothing opens, and none is made for it.
    UseConfig("other");
    std::string plain;
    EXPECT_FALSE(UnprotectData(sealed, plain));
    // Only sealing makes a key; a failed attempt to open leaves the folder without one.
    EXPECT_FALSE(std::filesystem::exists(KeyFile("other")));
    std::string own;
    // This makes a key in the other folder, so the next failure comes from a wrong key and no
    // longer from a missing one.
    ASSERT_TRUE(ProtectData("mine", own));
    EXPECT_FALSE(UnprotectData(sealed, plain));
    UseConfig("config");
    EXPECT_FALSE(UnprotectData(own, plain));
    ASSERT_TRUE(UnprotectData(sealed, plain));
    EXPECT_EQ(plain, "secret");
}

TEST_F(DataProtectionTest, AKeyFileThatIsNoKeyFailsBothWays) {
    std::string sealed;
    ASSERT_TRUE(ProtectData("secret", sealed));
    const std::string key = KeyFile();
    // Reading inside a lambda closes the file before the loop starts to overwrite it.
    const std::string good = [&] {
        std::ifstream in(key, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // A key is exactly 32 bytes, so 31, 33 and 0 are all refused.
    for (const std::string& content : {good.substr(0, 31), good + "x", std::string()}) {
        std::ofstream(key, std::ios::binary | std::ios::trunc) << content;
        std::string again, plain;
        EXPECT_FALSE(ProtectData("secret", again)) << content.size();
        EXPECT_FALSE(UnprotectData(sealed, plain)) << content.size();
        EXPECT_EQ(std::filesystem::file_size(key), content.size()); // never replaced
    }
    std::filesystem::remove(key);
    // With a folder in the key's place, the key can neither be read nor created.
    std::filesystem::create_directory(key);
    std::string again;
    EXPECT_FALSE(ProtectData("secret", again));
}

TEST_F(DataProtectionTest, ProcessesThatMakeTheKeyAtOnceShareOne) {
    // Each child seals a text as soon as the parent lets them all go; every result must
    // open under the one key that is left.
    constexpr int children = 8;
    // The first pipe holds the children back, the second carries their sealed texts to the parent.
    int start[2], results[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < children; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A read sees the end of the pipe only when every write end is closed, so each child
            // must give up its inherited copy.
            close(start[1]);
            char go;
            // Nobody writes to this pipe, so 0, its end, is the signal to go. The child leaves
            // through _exit on every path, which skips destructors and so keeps it from removing
            // the parent's folder.
            if (read(start[0], &go, 1) != 0)
                _exit(2);
            std::string sealed;
            if (!ProtectData("text " + std::to_string(i), sealed))
                _exit(1);
            // One byte is enough for the length: "text 0" seals to 6 + 40 = 46 bytes.
            const unsigned char size = static_cast<unsigned char>(sealed.size());
            // One record a write, well below the pipe's atomic size.
            const std::string record = std::string(1, static_cast<char>(size)) + sealed;
            _exit(write(results[1], record.data(), record.size()) == static_cast<ssize_t>(record.size()) ? 0
                                                                                                         : 3);
        }
        pids.push_back(pid);
    }
    close(start[0]);
    close(start[1]); // every child reads the end of the pipe at once
    // Without this the parent would hold a write end itself, and its read loop would never end.
    close(results[1]);
    // Waiting before reading is fine because eight records of 47 bytes, 376 in all, fit in the
    // pipe and block no child.
    for (const pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::string all;
    char buffer[4096];
    ssize_t got;
    while ((got = read(results[0], buffer, sizeof buffer)) > 0)
        all.append(buffer, static_cast<std::size_t>(got));
    close(results[0]);
    std::vector<std::string> opened;
    // Each record is a length byte followed by that many sealed bytes. They may arrive in any
    // order, so only their number and that each one opens are checked.
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t size = static_cast<unsigned char>(all[at]);
        std::string plain;
        EXPECT_TRUE(UnprotectData(all.substr(at + 1, size), plain));
        opened.push_back(plain);
        at += 1 + size;
    }
    EXPECT_EQ(opened.size(), static_cast<std::size_t>(children));
    EXPECT_EQ(std::vector<std::string>{"data-protection.key"}, FilesIn(dir.File("config") + "/orbiton"));
}
