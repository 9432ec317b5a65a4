// The messages between the resident program and its UI process, and their
// frames: one message per record of a SOCK_SEQPACKET socket pair. No
// toolkit; both sides use this. docs/ui-protocol.md describes every message.
//
// A frame: the type (u16), the serial (u32), then the message's numbers
// (i32 each) and texts (u32 byte count, then UTF-8), all little-endian, in
// the counts the type prescribes. Anything else is a broken frame: the
// receiver drops the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

inline constexpr std::int32_t kUiProtocolVersion = 1;
// No frame is larger; a larger record is a broken one.
inline constexpr std::size_t kUiMaxFrameBytes = 64 * 1024;

enum class UiType : std::uint16_t {
    // UI process to resident.
    Hello = 1,        // version
    Pong = 2,         // (the ping's serial)
    FormMade = 3,     // form, window id; serial: the OpenForm's
    Answer = 4,       // button; serial: the MessageBox's
    MenuChosen = 5,   // item index or -1; serial: the ShowMenu's
    HelpClosed = 6,   //
    FormStart = 10,   // file, memo: frmStart's Start
    FormUpdate = 11,  // each settings group's option index: frmConfig's Update
    FormClose = 12,   // form: a button or the close box asks to unload it
    FormRaise = 13,   // form: an alert window's Timeup
    // Resident to UI process.
    Ping = 32,          //
    OpenForm = 33,      // form, visible, each group's option; file, memo
    HideForm = 34,      // form
    CloseForm = 35,     // form
    MessageBox = 36,    // style; prompt, title
    ShowHelp = 37,      // path, name
    QuitHelp = 38,      //
    ShowMenu = 39,      // check bits, x, y, width, height
    CloseMenu = 40,     //
    ShowTip = 41,       // x, y; text
    HideTip = 42,       //
    ActivateForm = 43,  // form
    RaiseForm = 44,     // form
    Leave = 45,         // nothing is open: the UI process ends
    RaiseMessageBox = 46,  // the open message box to the front
};

struct UiMessage {
    UiType type{};
    std::uint32_t serial = 0;
    std::vector<std::int32_t> numbers;
    std::vector<std::string> texts;
    friend bool operator==(const UiMessage&, const UiMessage&) = default;
};

// How many numbers and texts a type carries; nullopt for no known type.
struct UiShape {
    std::size_t numbers;
    std::size_t texts;
};
std::optional<UiShape> ShapeOf(UiType type);
const char* UiTypeName(UiType type);

// The frame of a message whose numbers and texts have its type's shape.
std::vector<std::uint8_t> EncodeFrame(const UiMessage& message);

// The message in a frame, or the reason it is broken.
struct DecodeResult {
    std::optional<UiMessage> message;
    std::string error;
};
DecodeResult DecodeFrame(std::span<const std::uint8_t> frame);

bool IsUtf8(std::string_view text);
// The text with every byte that is not part of a UTF-8 character replaced
// by U+FFFD.
std::string ValidUtf8(std::string_view text);

// The socket side of it, on a connected SOCK_SEQPACKET descriptor. Neither
// call blocks: a peer that does not read is a peer that hangs.
enum class SendResult { Sent, Full, Broken };
SendResult SendFrame(int fd, const UiMessage& message);

enum class ReceiveStatus { Message, Nothing, Closed, Broken };
struct Received {
    ReceiveStatus status = ReceiveStatus::Nothing;
    UiMessage message;
    std::string error;  // for Broken
};
Received ReceiveFrame(int fd);

}  // namespace kelvo
