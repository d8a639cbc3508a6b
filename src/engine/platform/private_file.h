// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

// Files the program keeps for itself (an index cache, the viewer's own
// settings), written so that a symbolic link waiting under the file's name
// is replaced, never written through: the new contents go to a file made
// beside it (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600), synced, and renamed
// onto the name itself. An entry of another user's under that name is left
// alone.
//
// A folder may be required to be private, as ssh requires of ~/.ssh: the
// user's own (or root's), and writable by no group and no other user, so
// that no one else can plant a link or a file in it.

namespace voltrix {

enum class FolderTrust {
    Private,         // the user's own (or root's), only its owner may write to it
    Missing,         // nothing there yet
    NotAFolder,      // something else, or it cannot be looked at
    NotOurs,         // another user's
    OthersMayWrite,  // its group or other users may write to it
};

// What `folder` is; a link to a folder counts as the folder it names.
FolderTrust folderTrust(const std::filesystem::path& folder);

// Why a folder of that trust is not used, in a few words ("other users may
// write to it"); empty for Private and Missing.
std::string_view folderRefusal(FolderTrust trust);

// Makes `folder` when missing, the folders above it as the system makes
// them, itself with access for the user alone. Its trust afterwards.
FolderTrust makePrivateFolder(const std::filesystem::path& folder);

enum class FolderCheck {
    AnyFolder,      // the folder is whatever it is (the user's own settings)
    PrivateFolder,  // refused unless folderTrust gives Private
};

// Puts `bytes` at `path` whole, or leaves it as it was: false when the
// folder is refused, the entry at `path` is another user's or a folder, or
// the system refused a step. Where the system has no links of this kind
// (Windows), a temporary file renamed over the target.
bool replaceFileSafely(const std::filesystem::path& path, std::string_view bytes,
                       FolderCheck check);

}  // namespace voltrix
