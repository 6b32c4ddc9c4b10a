#pragma once

#include <string>

namespace System::String {

// "%f" without trailing zeros and point: 30, 29.97, 44.1.
std::wstring shortDecimal(double value);

} // namespace System::String
