#include "readerlink/frame_builder.h"

#include <cctype>
#include <cstdio>

namespace scanlink {

namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The character at `index`, or NUL past the end, as a C string reads.
char at(std::string_view text, std::size_t index) {
    return index < text.size() ? text[index] : '\0';
}

// The three-character length field: "254" for 254, "46" and a NUL for 46.
std::string lengthField(int length) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", length);
    std::string field(digits);
    field.resize(3, '\0');
    return field;
}

std::string upToFirstSlash(const std::string &bytes) {
    const std::size_t slash = bytes.find('/');
    return slash == std::string::npos ? bytes : bytes.substr(0, slash + 1);
}

bool isLineTerminator(char c) {
    return c == '/' || c == '\r' || c == '"';
}

} // namespace

unsigned char xorChecksum(std::string_view bytes) {
    unsigned char sum = 0;
    for (char c : bytes)
        sum ^= static_cast<unsigned char>(c);
    return sum;
}

std::string wireBytes(std::string_view frame) {
    std::string bytes(frame);
    bytes.push_back(static_cast<char>(xorChecksum(frame)));
    return bytes;
}

Request buildRequest(std::string_view command) {
    Request request;
    if (command.size() > kMaxCommandChars) {
        request.refusal = "命令超过1999个字符，未发送。";
        return request;
    }
    request.command = std::string(command);
    if (request.command.find('/') == std::string::npos)
        request.command.push_back('/');
    const std::string &cmd = request.command;
    const int length = static_cast<int>(cmd.size()); // L: the command with its "/"
    const char first = cmd[0];

    if (first == 'S') {
        request.kind = CommandClass::UploadCommand;
        const std::size_t end = cmd.find('/', 2);
        request.uploadPath = cmd.size() > 2 ? cmd.substr(2, end == std::string::npos ? end : end - 2) : "";
        if (request.uploadPath.size() > kMaxPathChars)
            request.refusal = "格式文件路径超过203个字符，未发送。";
        return request;
    }
    if (first != '/' && first != 'R' && first != 'r' && first != ' ' && !isDigit(first)) {
        request.kind = CommandClass::PlainCommand;
        request.frame = upToFirstSlash(cmd);
        return request;
    }

    request.kind = CommandClass::ReadCommand;
    if (first == '/' || first == 'R') {
        // The card request: "/ ", "R/" and "R'/" all go out as "/" and ask for the status.
        request.frame = "/";
        request.replyLength = 2;
        return request;
    }
    if (first == 'r' && at(cmd, 3) == '/') {
        // Timing-mark counts: a third character "A" or "a" asks for side A, any other for side B.
        request.frame = cmd[2] == 'A' || cmd[2] == 'a' ? "r A/" : "r B/";
        request.replyLength = 3;
        return request;
    }
    if (length < kMinLengthFieldRead || length > kMaxReadLength) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "读取长度%d超出范围(%d至%d)，未发送。", length,
                      kMinLengthFieldRead, kMaxReadLength);
        request.refusal = reason;
        return request;
    }
    std::string bytes;
    if (first == 'r') {
        const bool sideA = cmd[2] == 'A' || cmd[2] == 'a';
        const std::size_t from = sideA ? 4 : 5; // where the record number begins in the command
        if (!sideA)
            bytes = " ";
        bytes += isDigit(cmd[from]) ? std::string("001 ") : cmd.substr(from, 3) + " ";
    } else if (first == ' ') {
        bytes = cmd.substr(0, 4) + " ";
    } else {
        bytes = cmd.substr(0, 4);
    }
    bytes += lengthField(length);
    bytes += '/';
    request.frame = upToFirstSlash(bytes);
    request.replyLength = length;
    return request;
}

std::vector<std::string> formatFilePieces(std::string_view fileContents) {
    std::string text;
    text.reserve(fileContents.size());
    for (std::size_t i = 0; i < fileContents.size(); ++i) {
        if (fileContents[i] == '\r' && i + 1 < fileContents.size() && fileContents[i + 1] == '\n')
            continue;
        text.push_back(fileContents[i]);
    }
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && end - pos < kFormatLinePiece) {
            if (text[end++] == '\n')
                break;
        }
        pieces.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return pieces;
}

std::vector<std::string> uploadFrames(std::string_view fileContents) {
    std::vector<std::string> frames;
    for (const std::string &piece : formatFilePieces(fileContents)) {
        // A line read yields a C string: a NUL byte in the file ends the line text.
        const std::string line = piece.substr(0, piece.find('\0'));
        if (line.size() <= 2)
            continue;
        if (line[0] != '"')
            break;
        std::string frame;
        std::size_t i = 1;
        for (; i < line.size(); ++i) {
            frame.push_back(line[i]);
            if (isLineTerminator(line[i]))
                break;
        }
        if (i == line.size())
            frame.push_back('\0'); // no terminator in the line: the string end is sent as one
        frames.push_back(frame);
    }
    return frames;
}

std::string localPath(std::string_view commandPath) {
    std::string path(commandPath);
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

} // namespace scanlink
