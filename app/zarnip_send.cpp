// Sends a message to the running program, as another program would: script
// text for its script host (kind 1), bytes for its GPS port (kind 2) or for
// its auxiliary port (kind 3), or a request to come to the front.
//
//   zarnip-send 1 TEXT        the text as wide characters with a terminating zero
//   zarnip-send 2|3 BYTES     the bytes of the argument as they are
//   zarnip-send KIND -        the bytes of standard input as they are
//   zarnip-send raise
//
// Exits 0 when the running program took the message, 1 when no program
// runs, 2 on bad arguments, 3 when the message was not handed over: a
// program runs but did not take it (it ended meanwhile, or did not answer
// within a few seconds, being busy with other messages), or the message is
// over the size a message may have.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/res/resource.h"
#include "platform/text/text.h"
#include "resources/zres.h"
#include "shell/app/single_instance.h"

namespace {
int Usage() {
    std::fprintf(stderr, "usage: zarnip-send 1|2|3 TEXT|-   or   zarnip-send raise\n");
    return 2;
}

WString InstanceClassName() {
    WString first = res::LoadStringText(res::GetProgramModule(), IDR_MAINFRAME);
    return u"Afx" + first.substr(0, first.find(u'\n')) + u" Class";
}

// `header` bytes of the frame are not the message's own.
int Send(uint32_t kind, const std::vector<uint8_t>& bytes, size_t header = 0) {
    InstanceSendFailure why;
    if (CSingleInstance::SendToHolder(InstanceClassName(), kind, bytes, &why)) return 0;
    const int seconds = kInstanceSendLimitMs / 1000;
    switch (why) {
        case InstanceSendFailure::NoHolder:
            std::fprintf(stderr, "zarnip-send: no program runs\n");
            return 1;
        case InstanceSendFailure::TooLarge:
            std::fprintf(stderr,
                         "zarnip-send: the message is %zu bytes, over the %zu bytes a message may "
                         "have: it was not sent\n",
                         bytes.size() - header, size_t(kInstanceMaxFrame) - header);
            return 3;
        case InstanceSendFailure::NoAnswer:
            std::fprintf(stderr,
                         "zarnip-send: the running program did not take the message: it did not "
                         "answer within %d seconds\n",
                         seconds);
            return 3;
        case InstanceSendFailure::Unconfirmed:
            std::fprintf(stderr,
                         "zarnip-send: the running program did not confirm the message within %d "
                         "seconds: it may still act on it\n",
                         seconds);
            return 3;
        default:
            std::fprintf(stderr, "zarnip-send: the running program did not take the message\n");
            return 3;
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "raise") == 0) return Send(kInstanceRaise, {});
    if (argc != 3) return Usage();
    const std::string kindText = argv[1];
    if (kindText != "1" && kindText != "2" && kindText != "3") return Usage();
    const uint32_t kind = static_cast<uint32_t>(kindText[0] - '0');

    std::vector<uint8_t> bytes;
    if (std::strcmp(argv[2], "-") == 0) {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (kind == 1) {
        for (WChar c : text::FromUtf8(argv[2]))
            bytes.insert(bytes.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
        bytes.insert(bytes.end(), {0, 0});
    } else {
        bytes.assign(argv[2], argv[2] + std::strlen(argv[2]));
    }
    std::vector<uint8_t> frame(4);
    std::memcpy(frame.data(), &kind, 4);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return Send(kInstanceCopyData, frame, 4);
}
