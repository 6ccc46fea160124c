/*
 * Tests SingleInstanceLock::Acquire. It takes a name, a folder, and out-parameters for an outcome
 * and error text, and returns a holder whose destruction releases the lock.
 */
#include "platform/SingleInstance.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuzu::platform {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    zuzu::testing::TempDir dir;
    const std::string dir_ = dir.Path().string();
};

TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    using O = SingleInstanceLock::Outcome;
    O outcome{};
    std::string error;
    auto first = SingleInstanceLock::Acquire("Main agent", outcome, error, dir_);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(outcome, O::Acquired);
    // The lock file's name puts the blank in the lock's name as '-'.
    EXPECT_EQ(first->Path(), dir_ + "/zuzu-Main-agent.lock");

    // Another process sees the lock as held.
    const pid_t child = fork();
    if (child == 0) {
        O o{};
        std::string e;
        auto second = SingleInstanceLock::Acquire("Main agent", o, e, dir_);
        // _exit skips the child's gtest teardown and TempDir destructor, which would otherwise
        // remove the folder the parent still uses.
        _exit(!second && o == O::HeldElsewhere ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A different name is a different lock.
    EXPECT_TRUE(SingleInstanceLock::Acquire("Other", outcome, error, dir_));

    // Releasing the first holder makes the same name available again.
    first.reset();
    EXPECT_TRUE(SingleInstanceLock::Acquire("Main agent", outcome, error, dir_));
}

TEST_F(SingleInstanceTest, FolderOfAnotherKindIsRefused) {
    const std::string file = dir_ + "/plain";
    // The "folder" passed to Acquire is a regular file, so the lock cannot be made inside it.
    ASSERT_EQ(std::system(("touch " + file).c_str()), 0);
    SingleInstanceLock::Outcome outcome{};
    std::string error;
    EXPECT_FALSE(SingleInstanceLock::Acquire("Main agent", outcome, error, file));
    EXPECT_EQ(outcome, SingleInstanceLock::Outcome::Failed);
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace zuzu::platform
