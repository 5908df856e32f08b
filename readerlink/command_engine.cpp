#include "readerlink/command_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "readerlink/frame_builder.h"
#include "readerlink/link_layer.h"

namespace scanlink {

namespace {

const std::string kOk = "OK";
const std::string kLinkFailed = "08";
const std::string kNoFormatFile = "01";

std::string runRead(const Request &request) {
    LinkState &s = linkState();
    if (!omrSendFrame(request.frame, kReadTries) || !omrReceiveFrame(request.replyLength, kReadTries)) {
        s.omrConnected = 0;
        return kLinkFailed;
    }
    // The reply is text: a NUL among the reader's bytes ends it.
    return std::string(s.omrWork, strnlen(s.omrWork, static_cast<std::size_t>(request.replyLength)));
}

bool readWholeFile(const std::string &path, std::string *contents) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        contents->append(chunk, n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

std::string runUpload(const Request &request) {
    std::string contents;
    if (!readWholeFile(localPath(request.uploadPath), &contents)) {
        showAlert("", "格式文件不存在！");
        return kNoFormatFile;
    }
    LinkState &s = linkState();
    // A line the reader never accepts is skipped and the connection stays as it is. A reader that
    // has been silent for the whole of a line, or a line that was lost, would only repeat that for
    // every further line: the upload ends there and says that it did not reach the reader.
    for (const std::string &frame : uploadFrames(contents)) {
        if (!omrSendFrame(frame, kUploadLineTries) && (s.lineLost || omrPatienceSpent())) {
            s.omrConnected = 0;
            return kLinkFailed;
        }
    }
    return request.command;
}

std::string execute(const char *command, std::size_t length) {
    LinkState &s = linkState();
    if (length > kMaxCommandChars) {
        showAlert("错误信息", "命令超过1999个字符，未发送。");
        return kLinkFailed;
    }
    const Request request = buildRequest(std::string_view(command, length));
    std::memcpy(s.omrWork, request.command.data(), request.command.size());
    s.omrWork[request.command.size()] = '\0';
    if (!request.refusal.empty()) {
        showAlert("错误信息", request.refusal.c_str());
        return kLinkFailed;
    }
    if (s.omrConnected == 0 && !omrConnect())
        return kLinkFailed;
    omrStartPatience(kFramePatienceMs);
    switch (request.kind) {
    case CommandClass::ReadCommand:
        return runRead(request);
    case CommandClass::UploadCommand:
        return runUpload(request);
    case CommandClass::PlainCommand:
        break;
    }
    if (omrSendFrame(request.frame, kPlainTries))
        return kOk;
    s.omrConnected = 0;
    return kLinkFailed;
}

} // namespace

char *runCommand(char *buffer) {
    LinkState &s = linkState();
    // Never look further than the longest command the library takes, plus one.
    const std::size_t length = strnlen(buffer, kMaxCommandChars + 1);
    if (length < 2) {
        std::memcpy(s.omrWork, buffer, length);
        s.omrWork[length] = '\0';
        return s.omrWork;
    }
    const std::string reply = execute(buffer, length);
    // Replies never exceed the work buffer: a command of at most 1999 characters and its "/".
    std::memcpy(s.omrReply, reply.c_str(), reply.size() + 1);
    // The caller's buffer is only known to hold the command and its string end. A reply longer
    // than that (a command without its "/", whose reply counts the appended one) is cut there;
    // the get functions hand out the whole of it.
    const std::size_t fits = std::min(reply.size(), length);
    std::memcpy(buffer, reply.data(), fits);
    buffer[fits] = '\0';
    return buffer;
}

void copyLastReply(char *buffer) {
    const LinkState &s = linkState();
    std::memcpy(buffer, s.omrReply, std::strlen(s.omrReply) + 1);
}

void resetLink() {
    LinkState &s = linkState();
    omrClosePort();
    s.omrConnected = 0;
    s.omrTries = 0;
    s.omrReply[0] = '\0';
    s.omrWork[0] = '\0';
}

} // namespace scanlink
