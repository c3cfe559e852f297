// Each window test runs with a configuration folder of its own: the main window's start
// writes the serial port map and the data protection key there, never into the user's own.
// The program's path points into that folder too, so that each test has a settings file of
// its own. Per test, not per process: a window that ends with the link open saves that, and
// the next test's window would open the link again while it loads its settings.
#include "Forms.h"
#include "Kernel.h"
#include "SerialPortMap.h"
#include "TestSupport.h"
#include "WinSock.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

const char* const InheritedConfig = "ORBITON_UI_TEST_CONFIG";

std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

// Back to what a test found: what it set and left, and what it took away.
void RestoreEnvironment(const std::map<std::string, std::string>& saved) {
    for (const auto& [name, value] : Environment())
        if (saved.count(name) == 0)
            unsetenv(name.c_str());
    for (const auto& [name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
}

class TConfigPerTest : public ::testing::EmptyTestEventListener {
public:
    // Whatever runs outside a test (the environments, the end of the program) has a folder
    // of the process. A death test's child runs in its parent's test folder, which the
    // parent removes.
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        if (const char* inherited = std::getenv(InheritedConfig)) {
            inherited_ = inherited;
            Use(inherited_);
            return;
        }
        process_ = std::make_unique<TTempDir>();
        Use(process_->Path());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        Application->SetExeNameForTesting("");
        process_.reset();
    }

    // Before the fixture is made and after it is gone, so its window loads and saves here.
    void OnTestStart(const ::testing::TestInfo&) override {
        environment_ = Environment();
        std::error_code error;
        cwd_ = std::filesystem::current_path(error);
        if (inherited_.empty()) {
            test_ = std::make_unique<TTempDir>();
            Use(test_->Path());
        }
    }

    // What a test leaves on the application or the process is not the next one's start.
    void OnTestEnd(const ::testing::TestInfo&) override {
        ClipCursor(nullptr);
        Screen->SetCursor(crDefault);
        Application->OnException = nullptr;
        // The platform's switches for tests, as a test that stopped early may leave them.
        SetWSAStartupFailure(0);
        SetTickCountShift(0);
        SetSerialDeviceRoots("", "");
        if (!cwd_.empty()) {
            std::error_code error;
            std::filesystem::current_path(cwd_, error);
        }
        RestoreEnvironment(environment_);
        Use(inherited_.empty() ? process_->Path() : inherited_);
        test_.reset();
    }

private:
    static void Use(const std::string& folder) {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv(InheritedConfig, folder.c_str(), 1);
        Application->SetExeNameForTesting(folder + "/test_ui");
    }

    std::string inherited_;
    std::unique_ptr<TTempDir> process_;
    std::unique_ptr<TTempDir> test_;
    std::map<std::string, std::string> environment_;
    std::filesystem::path cwd_;
};

const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TConfigPerTest);
    return true;
}();

} // namespace
