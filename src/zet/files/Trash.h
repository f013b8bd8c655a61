#pragma once

#include "zet/text/String.h"

namespace zet
{

/** The user's trash in the freedesktop.org layout: an item goes to files/ of a trash
    directory, with info/NAME.trashinfo telling where it came from and when it was
    deleted. */
class Trash
{
public:
    /** Whether the trash took an item, or can; when not, why, for the user. */
    struct Answer
    {
        bool taken;
        /** The system's reason, naming the file or folder it concerns. */
        String reason;
        explicit operator bool() const noexcept { return taken; }
    };

    /** Moves the item at an absolute path into the home trash ($XDG_DATA_HOME/Trash, by
        default ~/.local/share/Trash), or, when the item lies on another mount (another file
        system, or a bind mount of the same one), into the trash at the top of that mount,
        $topdir/.Trash/$uid or $topdir/.Trash-$uid, so the item is always renamed, never
        copied. A name already taken in the trash gets a new unique one: nothing in
        the trash is ever replaced. False when the item could not be moved; then nothing is
        left behind in the trash. */
    static Answer MoveToTrash(String const& path);
    /** Whether MoveToTrash would find a trash for the item that it can write in, with a
        name for it there, asked without creating or moving anything. */
    static Answer CanTake(String const& path);
};

} // namespace zet
