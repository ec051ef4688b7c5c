#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The free space of the filesystem a folder lives on, as an unprivileged
// writer may use it (what is left for the recording, not the blocks kept
// back for the superuser). Nothing when the folder cannot be asked (it does
// not exist, the platform refuses). Any thread.
std::optional<int64_t> freeBytesAt(const QString &folder);
