// The per-user data protection service: secrets that only this user can read back.
#pragma once

#include "SysUtils.h"

// The text sealed under this user's key (libsodium's secretbox; the result is the nonce
// followed by the box). The key is made on first use in $XDG_CONFIG_HOME/orbiton/ (default
// ~/.config/orbiton/), a file of mode 0600 in a folder of mode 0700. False when no key can
// be had or made.
bool ProtectData(const AnsiString& plain, AnsiString& sealed);
// False when the data was not sealed under this user's key (another account's, damaged,
// or no key).
bool UnprotectData(const AnsiString& sealed, AnsiString& plain);
// Whether data has the shape of what ProtectData gives (room for its nonce and tag); says
// nothing of whose key sealed it.
bool HasProtectedForm(const AnsiString& data);
