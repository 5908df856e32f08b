// A stand-in for an outside reader driver, for tests only. Built as libKvp12dll.so and libscanusb.so
// with the driver's three functions (FAKE_SEND, FAKE_GET, FAKE_RELEASE), and once more without its
// release function to show a driver that lacks one. It serves a scripted hopper and logs every call.
//
// Test controls (looked up by name):
//   fakedriver_script(text)  resets the driver and loads a script, one entry a line:
//                              "INIT <reply>"  the reply to "USBINIT" (default "OK")
//                              "OK <record>"   a card: status "OK", then the record on the fetch
//                              anything else   a status given to the next card request as it is
//                            Once the script is used up, every request answers "16".
//   fakedriver_log()         the calls so far, one a line: "send <command>", "get <reply>",
//                            "release <argument or (null)>", and "upload <path> exists|missing"
//                            for an upload, the path resolved against TESSARINE_HOME when relative.
#include "reader/outside_drivers.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

struct State {
    std::mutex mutex;
    std::deque<std::string> script;
    std::string initReply = "OK";
    std::string pendingRecord;
    std::string reply;
    std::string log;
    std::string logCopy;
};

State &state() {
    static State s;
    return s;
}

bool fileExists(std::string path) {
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    if (!path.empty() && path[0] != '/') {
        const char *home = std::getenv("TESSARINE_HOME");
        path = std::string(home ? home : ".") + "/" + path;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void note(State &s, const std::string &line) {
    s.log += line + "\n";
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int FAKE_SEND(char *buffer) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    const std::string command = buffer ? buffer : "";
    note(s, "send " + command);
    if (command == "USBINIT") {
        s.reply = s.initReply;
    } else if (command.rfind("S ", 0) == 0) {
        const std::string path = command.substr(2, command.find('/', 2) - 2);
        note(s, "upload " + path + (fileExists(path) ? " exists" : " missing"));
        s.reply = command;
    } else if (command.rfind("/", 0) == 0 || command.rfind("R", 0) == 0) {
        std::string status = "16";
        s.pendingRecord.clear();
        if (!s.script.empty()) {
            status = s.script.front();
            s.script.pop_front();
            if (status.rfind("OK ", 0) == 0) {
                s.pendingRecord = status.substr(3);
                status = "OK";
            }
        }
        s.reply = status;
    } else if (!command.empty() && command[0] >= '0' && command[0] <= '9') {
        s.reply = s.pendingRecord;
        s.pendingRecord.clear();
    } else {
        s.reply = "OK";
    }
    return 0;
}

__attribute__((visibility("default"))) int FAKE_GET(char *buffer) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Callers' buffers hold at least this much.
    const std::string reply = s.reply.substr(0, outside_drivers::minimumBuffer - 1);
    std::memcpy(buffer, reply.c_str(), reply.size() + 1);
    note(s, "get " + reply);
    return 0;
}

#ifndef FAKE_WITHOUT_RELEASE
__attribute__((visibility("default"))) int FAKE_RELEASE(char *buffer) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    note(s, std::string("release ") + (buffer ? buffer : "(null)"));
    s.reply = "RELEASED";
    return 0;
}
#endif

__attribute__((visibility("default"))) void fakedriver_script(const char *text) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.script.clear();
    s.initReply = "OK";
    s.pendingRecord.clear();
    s.reply.clear();
    s.log.clear();
    std::string all = text ? text : "";
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        if (line.rfind("INIT ", 0) == 0)
            s.initReply = line.substr(5);
        else
            s.script.push_back(line);
        start = end + 1;
    }
}

__attribute__((visibility("default"))) const char *fakedriver_log() {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.logCopy = s.log;
    return s.logCopy.c_str();
}

} // extern "C"
