#pragma once

// A property setter's first step: keeps value and says whether it differs, so
// the setter emits its notify signal only on a real change.
template <typename T>
bool storeIfChanged(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}
