// What a reader command puts on the wire: its class, the bytes of its host frame and the length of
// the reply it asks for; and which frames a card format file turns into during an upload. Pure
// functions, so the wire format is testable without a port.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scanlink {

// Bounds set by the library's buffers.
inline constexpr std::size_t kMaxCommandChars = 1999;
inline constexpr int kMinLengthFieldRead = 10; // the length field needs two digits at least
inline constexpr int kMaxReadLength = 999;     // ... and holds three at most
inline constexpr std::size_t kMaxPathChars = 203;
inline constexpr std::size_t kFormatLinePiece = 78; // one read of a format file line

enum class CommandClass { PlainCommand, ReadCommand, UploadCommand };

struct Request {
    CommandClass kind = CommandClass::PlainCommand;
    std::string command;    // the command with its "/" (one is appended when it has none)
    std::string frame;      // host frame bytes up to and including the terminator, without checksum
    int replyLength = 0;    // N: characters a read asks for
    std::string uploadPath; // upload: the file's path as written in the command ("\" separators)
    std::string refusal;    // not empty: the command is refused before anything is sent, and why
};

// Classifies a command of two or more characters and builds its host frame.
Request buildRequest(std::string_view command);

// XOR of all bytes.
unsigned char xorChecksum(std::string_view bytes);

// The frame followed by its checksum byte: exactly what a host frame puts on the wire after the
// handshake.
std::string wireBytes(std::string_view frame);

// The file's text as a text-mode read sees it (CR LF arrives as LF), cut into the pieces that
// line reads of at most 78 characters return.
std::vector<std::string> formatFilePieces(std::string_view fileContents);

// The host frames (without checksum) an upload of a file with these contents sends, in order.
std::vector<std::string> uploadFrames(std::string_view fileContents);

// A path written in a command ("\" separators) as the file system wants it.
std::string localPath(std::string_view commandPath);

} // namespace scanlink
