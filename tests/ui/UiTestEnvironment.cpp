// The window tests run with a configuration folder of their own: the main window's start
// writes the serial port map there, never into the user's own.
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
            return;
        }
        dir_ = std::make_unique<TTempDir>();
        config_ = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", dir_->Path());
        marker_ = std::make_unique<TScopedEnv>(InheritedConfig, dir_->Path());
    }
    void TearDown() override {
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
