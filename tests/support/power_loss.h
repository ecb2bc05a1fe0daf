// Power cuts for crash-safety tests, over the file layer's power-loss
// simulation (platform/file_io.h): an operation runs in a child process with
// the simulation armed for a folder and the power cut before its k-th event
// (every write, size change, sync, name made or deleted), in one of three
// ways; the parent then looks at what the folder holds.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>

#include "engine/foundation/core/status_stack.h"
#include "platform/file_io.h"
#include "support/file_test.h"

struct POWER_CUT_WAY {
    platform::PowerCut kind;
    const char* name;
};

// Every change not yet synced lost, a random (seeded) part of them lost, and
// all kept but the last write, torn at a 512-byte boundary.
inline constexpr POWER_CUT_WAY POWER_CUT_WAYS[] = {
    {platform::PowerCut::LoseAll, "all lost"},
    {platform::PowerCut::LoseSome, "some lost"},
    {platform::PowerCut::TearLast, "last torn"},
};

// Arms the simulation: the operation calls it just before the steps under
// test, once its own preparation is done.
using POWER_LOSS_ARM = std::function<void()>;
using POWER_LOSS_RUN = std::function<void(const POWER_LOSS_ARM& arm)>;

// Runs run in a child process with the power cut before event k after the
// arm (or after run returned, when k is past its events); answers the
// child's exit code (platform::POWER_CUT_EXIT_CODE when the power was cut),
// -1 when no child could run, -2 when it did not exit.
inline int runWithPowerCut(const std::string& folder, int k, platform::PowerCut kind, std::uint64_t seed,
                           const POWER_LOSS_RUN& run) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::memset(&statusStack, 0, sizeof statusStack);
        run([&]() {
            platform::armPowerLoss(folder.c_str());
            platform::setPowerCutAt(k, kind, seed);
        });
        platform::powerCut(kind, seed);
        ::_exit(platform::POWER_CUT_EXIT_CODE);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// The events of one uncut run, in this process; the simulation is disarmed
// afterwards. pending: the changes the run left not yet synced.
inline int countPowerLossEvents(const std::string& folder, const POWER_LOSS_RUN& run, int* pending) {
    run([&]() { platform::armPowerLoss(folder.c_str()); });
    const int events = platform::viewPowerLossEvents();
    if (pending) *pending = platform::viewPendingChanges();
    platform::disarmPowerLoss();
    return events;
}

// The folder holds exactly the files given (by name), nothing else.
inline void restoreFolder(const std::string& folder, const std::map<std::string, std::string>& files) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::filesystem::remove_all(entry.path(), ec);
    }
    for (const auto& [name, bytes] : files) writeFileBytes(folder + name, bytes);
}
