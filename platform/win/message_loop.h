// How often this thread's message loops ran: the count of its GetMessage and
// WaitMessage calls. A change means the thread was back in a message loop
// (the long-script watch times a script from its thread's last visit).
#pragma once

#include <cstdint>

uint64_t GetMessageLoopCount();
