// The window tests run with a configuration folder of their own: the main window's start
// writes the serial port map there, never into the user's own. The program's path points
// into that folder too, so that each test process has a settings file of its own.
#include "Forms.h"
#include "TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

const char* const InheritedConfig = "ORBITON_UI_TEST_CONFIG";

class TConfigEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A death test's child runs in its parent's folder, which the parent removes.
        if (const char* inherited = std::getenv(InheritedConfig)) {
            config_ = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", inherited);
            Application->SetExeNameForTesting(std::string(inherited) + "/test_ui");
            return;
        }
        dir_ = std::make_unique<TTempDir>();
        config_ = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", dir_->Path());
        marker_ = std::make_unique<TScopedEnv>(InheritedConfig, dir_->Path());
        Application->SetExeNameForTesting(dir_->File("test_ui"));
    }
    void TearDown() override {
        Application->SetExeNameForTesting("");
        marker_.reset();
        config_.reset();
        dir_.reset();
    }

private:
    std::unique_ptr<TTempDir> dir_;
    std::unique_ptr<TScopedEnv> config_;
    std::unique_ptr<TScopedEnv> marker_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new TConfigEnvironment);

} // namespace
