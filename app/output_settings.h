#pragma once
// Where the Qt dialog keeps a user's output choices: the "[output]" group of an INI file,
// $XDG_CONFIG_HOME/quorlin2/quorlin2.conf (~/.config/quorlin2/quorlin2.conf without it). The
// settings file with the zones, quorlin.ini, is shared by every user and never written.

#include <QString>

#include "app/output_choices.h"
#include "common/status.h"

namespace quorlin {

// The file of the current user's choices, as the environment names it now.
QString OutputSettingsPath();

// The choices kept in `path`; the defaults for a missing file and for each key that is
// missing or garbled.
OutputChoices LoadOutputChoices(const QString& path);

// Writes the four keys of `choices` to `path`, making its folder; fails with the reason when
// the file cannot be written.
Status SaveOutputChoices(const QString& path, const OutputChoices& choices);

}  // namespace quorlin
