// The frames between the resident and its UI process: every message type
// round trip, frames cut short, padded, mistyped or not UTF-8, and the
// socket's own end of it (a record too large, a peer that closes).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/desktop/ui_protocol.h"

using namespace kelvo;

namespace {

// A message of every type, with numbers and texts of its shape.
std::vector<UiMessage> OneOfEach() {
    std::vector<UiMessage> all;
    // Numbers without a shape are skipped, so a message type given a number of 100 or more would
    // not be in this list and the tests that use it would pass it by.
    for (int t = 0; t < 100; ++t) {
        const auto type = static_cast<UiType>(t);
        const auto shape = ShapeOf(type);
        if (!shape) continue;
        UiMessage m{type, static_cast<std::uint32_t>(0x01020304 + t), {}, {}};
        // Even places get large positive numbers and odd ones small negative ones: 0x7fffff00, -1,
        // 0x7fffff02, -3. A sign or high byte lost on the way would show.
        for (std::size_t i = 0; i < shape->numbers; ++i)
            m.numbers.push_back(i % 2 ? -static_cast<std::int32_t>(i) : static_cast<std::int32_t>(0x7fffff00 + i));
        // Every second text is empty, so a count of zero is covered as well as multibyte
        // characters with a carriage return.
        for (std::size_t i = 0; i < shape->texts; ++i)
            m.texts.push_back(i % 2 ? std::string() : std::string("ログを終了します\r") + std::to_string(i));
        all.push_back(m);
    }
    return all;
}

// Both ends of a record-keeping socket in one process: one send is one receive. A test that closes
// an end itself must set it to -1, or the destructor closes that number a second time.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fd), 0); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
};

}  // namespace

TEST(UiProtocol, EveryMessageComesBackAsItWasSent) {
    const std::vector<UiMessage> all = OneOfEach();
    for (const UiMessage& m : all) {
        const std::vector<std::uint8_t> frame = EncodeFrame(m);
        const DecodeResult d = DecodeFrame(frame);
        ASSERT_TRUE(d.message) << UiTypeName(m.type) << ": " << d.error;
        EXPECT_EQ(*d.message, m) << UiTypeName(m.type);
    }
}

TEST(UiProtocol, TheFrameIsLittleEndianTypeSerialNumbersTexts) {
    const UiMessage m{UiType::ShowTip, 0x0A0B0C0D, {1, -2}, {"é"}};
    // Type 41 in two bytes, the serial in four, then 1 and -2 in four each. The text has a
    // four-byte count of 2, for the bytes of é, not its characters. Nothing says how many numbers
    // or texts follow; that comes from the type's shape.
    const std::vector<std::uint8_t> expected = {41,   0,    0x0D, 0x0C, 0x0B, 0x0A, 1, 0, 0,    0,
                                                0xFE, 0xFF, 0xFF, 0xFF, 2,    0,    0, 0, 0xC3, 0xA9};
    EXPECT_EQ(EncodeFrame(m), expected);
}

TEST(UiProtocol, EveryFrameCutShortIsBroken) {
    for (const UiMessage& m : OneOfEach()) {
        const std::vector<std::uint8_t> frame = EncodeFrame(m);
        // Stops one byte short of the whole frame, the only length that may decode. The cut at 0
        // is the empty frame.
        for (std::size_t n = 0; n < frame.size(); ++n) {
            const DecodeResult d = DecodeFrame(std::span(frame.data(), n));
            EXPECT_FALSE(d.message) << UiTypeName(m.type) << " cut to " << n;
            EXPECT_FALSE(d.error.empty());
        }
    }
}

TEST(UiProtocol, BrokenFrames) {
    // Encoding leaves text bytes as they are, which is what lets the rows with bad UTF-8 reach the
    // decoder.
    const auto frame = [](UiMessage m) { return EncodeFrame(m); };
    std::vector<std::uint8_t> padded = frame({UiType::Ping, 1, {}, {}});
    padded.push_back(0);
    std::vector<std::uint8_t> unknown = frame({UiType::Ping, 1, {}, {}});
    unknown[0] = 99;
    // A text whose count runs past the frame.
    std::vector<std::uint8_t> longCount = frame({UiType::ShowHelp, 1, {}, {"a", "b"}});
    // Byte 6 follows the type (2) and serial (4). ShowHelp has no numbers, so it is the low byte
    // of the first text's count: 200 claimed with 6 bytes left.
    longCount[6] = 200;
    // One byte over the limit. The type is a valid Ping, yet the error expected is the size, so
    // size must be judged before surplus bytes.
    std::vector<std::uint8_t> huge(kUiMaxFrameBytes + 1, 0);
    huge[0] = static_cast<std::uint8_t>(UiType::Ping);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } rows[] = {
        {"a byte too many", padded, "Ping with 1 bytes too many"},
        {"an unknown type", unknown, "unknown message type 99"},
        {"a count past the end", longCount, "ShowHelp cut short"},
        {"not UTF-8", frame({UiType::MessageBox, 1, {33}, {"\x82\xa0", "Kelvo"}}),
         "MessageBox with a text that is not UTF-8"},
        {"a surrogate", frame({UiType::ShowTip, 1, {0, 0}, {"\xED\xA0\x80"}}), "ShowTip with a text that is not UTF-8"},
        {"an overlong slash", frame({UiType::ShowTip, 1, {0, 0}, {"\xC0\xAF"}}),
         "ShowTip with a text that is not UTF-8"},
        {"too large", huge, "frame of 65537 bytes"},
    };
    for (const auto& row : rows) {
        const DecodeResult d = DecodeFrame(row.bytes);
        EXPECT_FALSE(d.message) << row.what;
        EXPECT_EQ(d.error, row.error) << row.what;
    }
}

TEST(UiProtocol, Utf8) {
    for (const char* good : {"", "Kelvo", "残り５分を切りました", "\xF0\x9F\x94\x8B", "\x7F"})
        EXPECT_TRUE(IsUtf8(good)) << good;
    // A lone continuation byte, a three-byte character cut to two, a value just past U+10FFFF, a
    // byte UTF-8 never uses, and a lead byte at the end.
    for (const char* bad : {"\x80", "\xE3\x81", "\xF4\x90\x80\x80", "\xFF", "a\xC3"})
        EXPECT_FALSE(IsUtf8(bad));
}

TEST(UiProtocol, TextsThatAreNotUtf8AreMendedBeforeTheyGo) {
    EXPECT_EQ(ValidUtf8("Kelvo"), "Kelvo");
    // Shift_JIS bytes, a cut character, a lone continuation byte.
    EXPECT_EQ(ValidUtf8("\x83\x8D\x83O"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDO");
    // Each bad byte gets its own U+FFFD: the two bytes of the cut character give two marks, not
    // one.
    EXPECT_EQ(ValidUtf8("ロ\xE3\x82"), "ロ\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(IsUtf8(ValidUtf8("\xC0\xAF\xED\xA0\x80x")));
}

TEST(UiProtocol, OverTheSocket) {
    SocketPair s;
    const UiMessage m{UiType::MessageBox, 7, {33}, {"ログを終了します", "Kelvo"}};
    EXPECT_EQ(SendFrame(s.fd[0], m), SendResult::Sent);
    EXPECT_EQ(SendFrame(s.fd[0], UiMessage{UiType::Ping, 8, {}, {}}), SendResult::Sent);
    Received r = ReceiveFrame(s.fd[1]);
    ASSERT_EQ(r.status, ReceiveStatus::Message);
    EXPECT_EQ(r.message, m);
    r = ReceiveFrame(s.fd[1]);
    ASSERT_EQ(r.status, ReceiveStatus::Message);
    EXPECT_EQ(r.message.type, UiType::Ping);
    // Nothing more: the call does not wait.
    EXPECT_EQ(ReceiveFrame(s.fd[1]).status, ReceiveStatus::Nothing);
}

TEST(UiProtocol, ARecordTooLargeOrGarbledIsBrokenAndTheNextOneStillReads) {
    SocketPair s;
    // The error must name the record's full size, 65636, and none of its surplus may turn up in
    // the next receive.
    const std::vector<std::uint8_t> big(kUiMaxFrameBytes + 100, 1);
    ASSERT_EQ(::send(s.fd[0], big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
    // Three bytes, where type and serial alone take six.
    const std::uint8_t garbled[] = {1, 0, 0};
    ASSERT_EQ(::send(s.fd[0], garbled, sizeof garbled, 0), 3);
    EXPECT_EQ(SendFrame(s.fd[0], UiMessage{UiType::Pong, 3, {}, {}}), SendResult::Sent);
    Received r = ReceiveFrame(s.fd[1]);
    EXPECT_EQ(r.status, ReceiveStatus::Broken);
    EXPECT_EQ(r.error, "frame of " + std::to_string(big.size()) + " bytes");
    r = ReceiveFrame(s.fd[1]);
    EXPECT_EQ(r.status, ReceiveStatus::Broken);
    EXPECT_EQ(r.error, "frame shorter than its header");
    r = ReceiveFrame(s.fd[1]);
    ASSERT_EQ(r.status, ReceiveStatus::Message);
    EXPECT_EQ(r.message.serial, 3u);
}

TEST(UiProtocol, APeerThatClosesIsSeenAtOnce) {
    SocketPair s;
    EXPECT_EQ(SendFrame(s.fd[0], UiMessage{UiType::Leave, 0, {}, {}}), SendResult::Sent);
    ::close(s.fd[0]);
    s.fd[0] = -1;
    // What was sent before the close still arrives, then the end.
    EXPECT_EQ(ReceiveFrame(s.fd[1]).status, ReceiveStatus::Message);
    EXPECT_EQ(ReceiveFrame(s.fd[1]).status, ReceiveStatus::Closed);
    // The closed peer must come back as a result; a SIGPIPE at its default action would end the
    // test program.
    EXPECT_EQ(SendFrame(s.fd[1], UiMessage{UiType::Ping, 1, {}, {}}), SendResult::Broken);
}

TEST(UiProtocol, APeerThatDoesNotReadFillsUpAndSendingDoesNotWait) {
    SocketPair s;
    const UiMessage m{UiType::ShowTip, 1, {0, 0}, {std::string(4000, 'x')}};
    SendResult last = SendResult::Sent;
    // Nobody reads, so the socket's buffer must fill. The count only bounds the loop; a send that
    // waited would hang here.
    for (int i = 0; i < 100000 && last == SendResult::Sent; ++i)
        last = SendFrame(s.fd[0], m);
    EXPECT_EQ(last, SendResult::Full);
}

// docs/ui-protocol.md names every message with its number, and nothing else.
TEST(UiProtocol, TheDocumentNamesEveryMessageAsTheCodeHasIt) {
    std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/docs/ui-protocol.md");
    ASSERT_TRUE(in);
    // A table row such as "| 41 | `ShowTip` |" gives 41 and ShowTip; other lines are passed over.
    const std::regex row(R"(^\| (\d+) \| `(\w+)` \|)");
    std::map<int, std::string> documented;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) documented[std::stoi(m[1])] = m[2];
    }
    std::map<int, std::string> coded;
    // The type field is 16 bits wide, so this tries every value it can hold, and a message missing
    // from the document shows whatever its number.
    for (int t = 0; t < 1 << 16; ++t)
        if (ShapeOf(static_cast<UiType>(t))) coded[t] = UiTypeName(static_cast<UiType>(t));
    EXPECT_EQ(documented, coded);
}
