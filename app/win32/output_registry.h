#pragma once
// Where the Windows dialog keeps a user's output choices: four text values (format, folder,
// merge, fill) under HKEY_CURRENT_USER\Software\quorlin2\output. The settings file with the
// zones, quorlin.ini, is shared by every user and never written.

#include "app/output_choices.h"
#include "common/status.h"

namespace quorlin {

// The key under HKEY_CURRENT_USER.
inline constexpr const wchar_t* kOutputRegistryKey = L"Software\\quorlin2\\output";

// The current user's choices; the defaults without the key, and for each value that is
// missing, not text, or garbled.
OutputChoices LoadOutputChoices();

// Writes the four values of `choices`, making the key; fails with the reason when it cannot.
Status SaveOutputChoices(const OutputChoices& choices);

}  // namespace quorlin
