#pragma once

// What the program requires of the outside reader drivers, the libraries of the P10/12 model
// (libKvp12dll.so) and of the SU10/12 model (libscanusb.so). Each offers three functions with a C
// interface, each taking one caller-owned text buffer of at least 257 bytes holding a NUL-terminated
// command or receiving a NUL-terminated reply. Their results are never read: a reply is only ever text.
//
//   send     runs the command in the buffer
//   get      copies the reply to the last command into the buffer
//   release  ends the driver's work when the program ends (Kvp12dll: a null buffer; scanusb: "_exit")
//
// The commands are the reader command language of the link library (upload "S <path>/", card
// request "/ ", fetch "001 ... /", acknowledge "-/", "B/"), plus "USBINIT" for scanusb, which must
// answer a reply beginning with "OK" before it reads.

extern "C" {
typedef int (*OmrBufferFunction)(char *buffer);
}

namespace outside_drivers {

inline constexpr char kvp12File[] = "libKvp12dll.so";
inline constexpr char kvp12Send[] = "omrSendDdeCommand";
inline constexpr char kvp12Get[] = "omrGetDdeData";
inline constexpr char kvp12Release[] = "OmrFREE";

inline constexpr char scanusbFile[] = "libscanusb.so";
inline constexpr char scanusbSend[] = "OmrS";
inline constexpr char scanusbGet[] = "OmrG";
inline constexpr char scanusbRelease[] = "OmrFree";

// The serial model's link library, which the reading loop loads itself and never releases.
inline constexpr char scanlinkFile[] = "libscanlink.so";
inline constexpr char scanlinkSend[] = "OmrS";
inline constexpr char scanlinkGet[] = "OmrG";
inline constexpr char scanlinkAlertHandler[] = "scanlink_set_alert_handler";

// Smallest buffer a driver may be handed.
inline constexpr int minimumBuffer = 257;

} // namespace outside_drivers
