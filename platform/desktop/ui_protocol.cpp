/*
 * Turns messages into byte frames and back, and moves one frame per socket record without
 * blocking. A frame carries no counts of its own: the table kTypes tells DecodeFrame how many
 * numbers and texts to read, while EncodeFrame writes whatever the message's vectors hold, so a
 * sender must fill them to the type's shape. Going out, a message passes through EncodeFrame, a
 * size check and send; coming in, through recv, a length check and DecodeFrame. Nothing is kept
 * between calls.
 */
#include "platform/desktop/ui_protocol.h"

#include <sys/socket.h>

#include <cerrno>

#include "settings/settings_data.h"

namespace kelvo {

namespace {

struct TypeInfo {
    UiType type;
    const char* name;
    UiShape shape;
};

// Both ends decode by this table, so changing a count changes the wire format, and a type without
// a row is refused as unknown. The order of rows does not matter, since InfoOf compares types one
// by one.
constexpr TypeInfo kTypes[] = {
    {UiType::Hello, "Hello", {1, 0}},
    {UiType::Pong, "Pong", {0, 0}},
    {UiType::FormMade, "FormMade", {2, 0}},
    {UiType::Answer, "Answer", {1, 0}},
    {UiType::MenuChosen, "MenuChosen", {1, 0}},
    {UiType::HelpClosed, "HelpClosed", {0, 0}},
    {UiType::FormStart, "FormStart", {0, 2}},
    {UiType::FormUpdate, "FormUpdate", {kSettingCount, 0}},
    {UiType::FormClose, "FormClose", {1, 0}},
    {UiType::FormRaise, "FormRaise", {1, 0}},
    {UiType::Ping, "Ping", {0, 0}},
    {UiType::OpenForm, "OpenForm", {2 + kSettingCount, 2}},
    {UiType::HideForm, "HideForm", {1, 0}},
    {UiType::CloseForm, "CloseForm", {1, 0}},
    {UiType::MessageBox, "MessageBox", {1, 2}},
    {UiType::ShowHelp, "ShowHelp", {0, 2}},
    {UiType::QuitHelp, "QuitHelp", {0, 0}},
    {UiType::ShowMenu, "ShowMenu", {5, 0}},
    {UiType::CloseMenu, "CloseMenu", {0, 0}},
    {UiType::ShowTip, "ShowTip", {2, 1}},
    {UiType::HideTip, "HideTip", {0, 0}},
    {UiType::ActivateForm, "ActivateForm", {1, 0}},
    {UiType::RaiseForm, "RaiseForm", {1, 0}},
    {UiType::Leave, "Leave", {0, 0}},
    {UiType::RaiseMessageBox, "RaiseMessageBox", {0, 0}},
};

const TypeInfo* InfoOf(UiType type) {
    for (const TypeInfo& info : kTypes)
        if (info.type == type) return &info;
    return nullptr;
}

// Shifting puts the low byte first whatever the host's byte order: 0x0120 goes out as 20 01.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A cursor over borrowed bytes, which must outlive it. Each read checks Left() before it moves
// at_, so at_ never passes the end and the subtraction in Left() cannot wrap.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool U16(std::uint16_t& v) {
        if (Left() < 2) return false;
        v = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (Left() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(bytes_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
        at_ += 4;
        return true;
    }
    bool Text(std::string& v) {
        std::uint32_t n = 0;
        // Left() is taken after U32 has consumed the count, so it covers just the bytes that can
        // belong to the text. A count larger than the frame is refused before anything is
        // allocated for it. The cursor then stays behind the count, so a caller has to stop at the
        // first failure.
        if (!U32(n) || Left() < n) return false;
        v.assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        return true;
    }
    std::size_t Left() const { return bytes_.size() - at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<UiShape> ShapeOf(UiType type) {
    if (const TypeInfo* info = InfoOf(type)) return info->shape;
    return std::nullopt;
}

const char* UiTypeName(UiType type) {
    const TypeInfo* info = InfoOf(type);
    return info ? info->name : "unknown";
}

// Reads the lead byte for the number of continuation bytes, gathers their six bits each into cp,
// then checks the resulting number. Empty text passes.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + more is the index of the character's last byte. A lone C3 at the end of a one-byte
        // text gives 0 + 1 >= 1 and is refused before text[i + k] would read past the end.
        if (i + more >= text.size()) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and numbers past Unicode are not UTF-8.
        constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by the continuation count. C0 AF decodes to 0x2F with more = 1, which
        // is below 0x80 and therefore an overlong form.
        if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

std::string ValidUtf8(std::string_view text) {
    if (IsUtf8(text)) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The length is only a guess from the lead byte. Stray continuation bytes and F8 upwards
        // fall into the 4 case too, and IsUtf8 then rejects them on their first byte.
        const std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        if (i + length <= text.size() && IsUtf8(text.substr(i, length))) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            // Steps over one byte, not the guessed length, so that a good character after a broken
            // lead survives: C3 41 becomes U+FFFD followed by "A". Each replaced byte turns into
            // three, so the result can be longer than the input.
            ++i;
        }
    }
    return out;
}

// The header takes 6 bytes, each number 4, each text 4 plus its bytes: a Ping is 6 bytes long, a
// FormClose 10.
std::vector<std::uint8_t> EncodeFrame(const UiMessage& message) {
    std::vector<std::uint8_t> out;
    PutU16(out, static_cast<std::uint16_t>(message.type));
    PutU32(out, message.serial);
    for (std::int32_t n : message.numbers)
        PutU32(out, static_cast<std::uint32_t>(n));
    for (const std::string& t : message.texts) {
        PutU32(out, static_cast<std::uint32_t>(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// Exactly one of message and error is filled in: every early return leaves message empty and names
// the reason.
DecodeResult DecodeFrame(std::span<const std::uint8_t> frame) {
    DecodeResult result;
    if (frame.size() > kUiMaxFrameBytes) {
        result.error = "frame of " + std::to_string(frame.size()) + " bytes";
        return result;
    }
    Reader in(frame);
    std::uint16_t type = 0;
    UiMessage m;
    if (!in.U16(type) || !in.U32(m.serial)) {
        result.error = "frame shorter than its header";
        return result;
    }
    m.type = static_cast<UiType>(type);
    const TypeInfo* info = InfoOf(m.type);
    if (info == nullptr) {
        result.error = "unknown message type " + std::to_string(type);
        return result;
    }
    // Sized from the table and not from the frame, so a short frame cannot ask for more than its
    // type's fixed counts.
    m.numbers.resize(info->shape.numbers);
    for (std::int32_t& n : m.numbers) {
        std::uint32_t v = 0;
        if (!in.U32(v)) {
            result.error = std::string(info->name) + " cut short";
            return result;
        }
        n = static_cast<std::int32_t>(v);
    }
    m.texts.resize(info->shape.texts);
    for (std::string& t : m.texts) {
        if (!in.Text(t)) {
            result.error = std::string(info->name) + " cut short";
            return result;
        }
        if (!IsUtf8(t)) {
            result.error = std::string(info->name) + " with a text that is not UTF-8";
            return result;
        }
    }
    // Left-over bytes mean that the two sides disagree about the type's shape, so the frame is
    // refused rather than its tail ignored.
    if (in.Left() != 0) {
        result.error = std::string(info->name) + " with " + std::to_string(in.Left()) + " bytes too many";
        return result;
    }
    result.message = std::move(m);
    return result;
}

SendResult SendFrame(int fd, const UiMessage& message) {
    const std::vector<std::uint8_t> frame = EncodeFrame(message);
    if (frame.size() > kUiMaxFrameBytes) return SendResult::Broken;
    for (;;) {
        // MSG_NOSIGNAL makes a vanished peer an EPIPE error, reported as Broken, instead of a
        // SIGPIPE that would end the process. A record goes out whole or not at all, so after Full
        // the same message can be sent again.
        const ssize_t n = ::send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(frame.size())) return SendResult::Sent;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SendResult::Full;
        return SendResult::Broken;
    }
}

Received ReceiveFrame(int fd) {
    Received r;
    // One byte more than the largest frame. A record of exactly that size still fits and is
    // refused by DecodeFrame; for longer ones n exceeds the buffer and the check below refuses
    // them before a span could reach past it.
    std::uint8_t buffer[kUiMaxFrameBytes + 1];
    for (;;) {
        // MSG_TRUNC: the record's whole length, even past the buffer.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        // The status is still its default, Nothing: no record is waiting.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return r;
        if (n < 0) {
            r.status = ReceiveStatus::Closed;
            return r;
        }
        // recv returns 0 once the peer has closed its end and the records before that are read.
        if (n == 0) {
            r.status = ReceiveStatus::Closed;
            return r;
        }
        if (static_cast<std::size_t>(n) > sizeof buffer) {
            r.status = ReceiveStatus::Broken;
            r.error = "frame of " + std::to_string(n) + " bytes";
            return r;
        }
        DecodeResult d = DecodeFrame(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        if (!d.message) {
            r.status = ReceiveStatus::Broken;
            r.error = std::move(d.error);
            return r;
        }
        r.status = ReceiveStatus::Message;
        r.message = std::move(*d.message);
        return r;
    }
}

}  // namespace kelvo
