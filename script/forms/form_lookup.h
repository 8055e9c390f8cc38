// The lookup the forms' collections share: an index that is text names an
// item (without regard to case), anything else is a 1-based position.
#pragma once

#include <functional>

#include "platform/com/com.h"

// The 0-based item; -1 when none matches (the caller answers Nothing).
// E_INVALIDARG when the index is neither text nor a number.
HRESULT FindFormItem(const VARIANT& index, int count, const std::function<WStringView(int)>& nameAt,
                     int* at);
