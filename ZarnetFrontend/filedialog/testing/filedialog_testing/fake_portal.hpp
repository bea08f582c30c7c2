// A fake desktop portal on a session bus: owns the portal's name, records
// each FileChooser call and answers it as told, on a thread of its own.
#pragma once

#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace filedialog_testing {

// The URI a portal answers with for a local path: "file://" and the path
// with every byte outside the unreserved set percent-escaped.
inline std::string file_uri(const std::filesystem::path& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

class FakePortal {
public:
    enum class Answer {
        Choose,      // Response 0 with the URIs set by choose()
        Cancel,      // Response 1 (the user cancelled)
        Fail,        // Response 2 (the portal's own error)
        RefuseCall,  // the call itself fails with a portal error
        NoChooser,   // no FileChooser here: the call fails as an unknown method
        Hold,        // the call is answered, the Response never comes
    };

    struct Call {
        std::string method;  // "OpenFile" or "SaveFile"
        std::string title;
        bool modal = false;
        bool multiple = false;
        bool directory = false;
        // Each filter's name and glob patterns, as sent.
        std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    };

    // Connects to the bus at `address` and takes the portal's name; ok() is
    // false when that failed.
    explicit FakePortal(const std::string& address);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool ok() const { return ok_; }
    void set_answer(Answer answer);
    // Answer Choose with these URIs.
    void choose(std::vector<std::string> uris);

    std::vector<Call> calls() const;
    int close_requests() const;
    // Blocks until `count` calls have been received.
    void wait_for_calls(size_t count) const;
    // Blocks until the caller has closed `count` requests.
    void wait_for_close_requests(int count) const;

private:
    void serve();

    struct Connection;
    Connection* connection_ = nullptr;
    int stop_fd_ = -1;
    bool ok_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Answer answer_ = Answer::Cancel;
    std::vector<std::string> uris_;
    std::vector<Call> calls_;
    int close_requests_ = 0;
    std::thread thread_;
};

}  // namespace filedialog_testing
