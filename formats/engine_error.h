// The last error the C-style file engines keep in a handle (its errorCode,
// systemError and message fields): the engine's code, the platform's last
// error of the moment, and a message of at most kEngineMessageMax
// characters, either the caller's or "<ENGINE> Error:<code>
// WinError:<error>(<error in hex>)".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/text/text.h"

inline constexpr size_t kEngineMessageMax = 255;

inline WString EngineErrorMessage(const WChar* engine, int code, uint32_t systemError) {
    return text::Format(u"%s Error:%d WinError:%d(%08lX)", engine, code,
                        static_cast<int>(systemError), static_cast<unsigned long>(systemError));
}

// The default message.
template <typename Handle>
void SetEngineError(Handle& h, const WChar* engine, int code, uint32_t systemError) {
    h.errorCode = code;
    h.systemError = systemError;
    h.message = EngineErrorMessage(engine, code, systemError);
}

// The caller's message (the default one when `format` is null).
template <typename Handle>
void SetEngineErrorV(Handle& h, const WChar* engine, int code, uint32_t systemError,
                     const WChar* format, va_list ap) {
    if (!format) {
        SetEngineError(h, engine, code, systemError);
        return;
    }
    h.errorCode = code;
    h.systemError = systemError;
    h.message = text::FormatV(format, ap);
    if (h.message.size() > kEngineMessageMax) h.message.resize(kEngineMessageMax);
}
