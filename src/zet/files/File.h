#pragma once

#include "zet/text/String.h"
#include "zet/text/StringArray.h"

#include <compare>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace zet
{

/** An absolute path with no trailing separator, made from whatever the user typed (a
    shell-escaped name, a name relative to the working directory, a "~" name), and the
    few file-system operations the system needs. An empty path stands for no file. */
class File
{
public:
    /** Where a file lives on disk: two paths lead to one file exactly when these agree. */
    struct Identity
    {
        dev_t device;
        ino_t inode;
        auto operator<=>(Identity const&) const = default;
    };
    /** Told of each file moved to the trash, right after the move. */
    using TrashNotice = std::function<void(File const& moved)>;

    File() = default;
    File(String const& path);
    File(char const* path);
    /** A file named exactly as a command line gives it, the shell having done all quoting:
        an absolute name as it is, a relative one joined to the working directory (leading
        "." and ".." resolved); no blanks trimmed, no escapes taken away, no "~" expanded. */
    static File FromCommandLine(String const& argument);

    static File GetCurrentWorkingDirectory();
    /** $HOME, else $home, else the working directory. */
    static File GetUserHomeDirectory();
    /** directory and name joined by one separator, then parsed. */
    static String Combine(String const& directory, String const& name);
    static String const& SeparatorString();
    /** Copies the regular file at source to destination, which must not exist yet; the
        permission bits go along. */
    static bool copyTo(String const& destination, String const& source);

    // Name queries: none touches the disk.
    String const& GetFullPathName() const noexcept { return fullPath; }
    /** The text after the last separator. */
    String GetFileName() const;
    /** From the last "." of the name on, the "." included; empty when the name has none. */
    String GetFileExtension() const;
    /** Directory, separator and name without its extension. */
    String GetFullpathWithoutExtension() const;
    /** extensions: blank-separated, with or without ".", any case; empty asks for none. */
    bool HasFileExtension(String const& extensions) const;
    bool HasOneOfTheseExtensions(StringArray const& extensions) const;
    /** This file with text inserted before its extension: "a.wav", "_1" gives "a_1.wav". */
    File WithStringBeforeExtension(String const& text) const;
    /** Resolves leading "." and ".." components of relativePath against this path. */
    File GetChildFile(String const& relativePath) const;
    /** The entry called name in this folder, the name taken as it is. */
    File GetChildNamed(String const& name) const;

    // File-system operations: failures of the platform calls are answered false.
    bool ExistsAsFile() const;
    bool IsDirectory() const;
    /** True when both paths lead to one file on disk, through symbolic or hard links as
        well; false when either does not exist. */
    bool IsSameFileAs(File const& other) const;
    /** The identity of the file the path leads to, through links; none when it does not exist. */
    std::optional<Identity> GetIdentity() const;
    bool HasWriteAccess() const;
    /** True when there is nothing left to delete. */
    bool DeleteFile() const;
    /** Replaces an existing target. */
    bool MoveFileTo(File const& target) const;
    /** True when the item is gone into the user's trash (or was not there at all). */
    bool moveToTrash() const;
    /** Creates this directory and its missing ancestors. */
    bool CreateDirectory() const;
    /** Makes sure the folder this file goes in exists. */
    bool CreateDirectoryFor() const;
    /** Throws what OverwriteIfNeeded or creating a file here would throw, touching
        nothing: the name is held by a folder or by a link that leads to no file, an
        existing file may not be replaced or the trash cannot take it, or the folder cannot
        be written. A few system calls, so that every output of a run is checked before
        the first is touched. */
    void CheckCanTakeNewFile(bool overwrite) const;
    /** The writers' policy for an existing output: refuse, or move it to the trash.
        Returns true whenever it returns; movedToTrash hears of a file that was moved. */
    bool OverwriteIfNeeded(bool overwrite, TrashNotice const& movedToTrash = {}) const;

private:
    friend class FileWriter;

    static String parseAbsolutePath(String const& text);
    /** This path and relativePath joined, leading "." and ".." components resolved. */
    String joinedPath(String const& relativePath) const;
    /** A file holding path exactly as given, without parsing. */
    static File verbatim(String const& path);
    String getPathUpToLastSlash() const;
    bool exists() const;
    bool moveInternal(File const& target) const;

    String fullPath;
};

} // namespace zet
