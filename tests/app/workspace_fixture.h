// Dispatcher-level fixture for the workspace commands: a fake application handle, a fresh
// AppState, a temporary workspace folder and a temporary XDG_DATA_HOME.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/state.h"
#include "services/watch/folder_watcher.h"
#include "services/watch/recent_writes.h"
#include "services/ws_fixture.h"
#include "support/fake_app_handle.h"

namespace quillet::testing {

class WorkspaceTest : public ::testing::Test {
  protected:
    CallResult call(const std::string& name,
                    const nlohmann::json& args = nlohmann::json::object()) {
        auto r = testing::call(app, state, name, args);
        EXPECT_TRUE(r.found) << name;
        return r;
    }
    // Opens `folder` through restore_folder and checks that it was accepted.
    void open(const std::string& folder) {
        auto r = call("restore_folder", {{"folderPath", folder}});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_TRUE(r.value.is_object()) << r.value.dump();
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> out;
        for (const auto& e : app.events()) out.push_back(e.name);
        return out;
    }

    // Declared first: destroyed last, after the state's watcher has been joined.
    FakeAppHandle app;
    TempDir tmp;
    ScopedEnv data_home{"XDG_DATA_HOME", tmp / "data"};
    std::string w = tmp / "w";
    state::AppState state;
};

}  // namespace quillet::testing
