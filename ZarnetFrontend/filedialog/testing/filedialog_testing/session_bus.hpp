// A private D-Bus session bus: a dbus-daemon of its own on a socket in a temp
// folder, with no service activation (so no real portal can start on it).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace filedialog_testing {

class PrivateSessionBus {
public:
    // Starts the daemon and waits for its address; address() is empty when
    // it could not start.
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string address_;
};

// A fresh empty folder under the temp folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace filedialog_testing
