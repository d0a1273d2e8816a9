// An output file that appears whole or not at all.
//
// The data go to a temporary file in the target's own directory; commit()
// gives it the target's name by rename(), which replaces an existing file
// in one step. Where the file system allows, the temporary file has no
// name until commit() (O_TMPFILE), so a process that ends in any way
// before that, even by _exit() or a signal, leaves nothing behind.
// Elsewhere it is a hidden file next to the target, removed by discard(),
// by the destructor, at exit(), by a signal that ends the process (those
// left at their default action) and by remove_pending_output_files().
//
// An existing target keeps its permission bits (0600 stays 0600); a new
// one gets 0666 less the umask.
//
// A symbolic link as the target: the file it names is written (created if
// missing), the link stays a link.
//
// A target that exists and is not a regular file (a device such as
// /dev/null or /dev/stdout, a pipe) cannot be replaced that way and must
// not be: renaming over /dev/null would put a plain file in its place. Such
// a target is written directly, and commit() only finishes and closes it;
// it is opened without waiting, so a named pipe that no program reads is
// refused with that message instead of blocking.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    // allow_unnamed false: always a named temporary file (tests of that path).
    explicit OutputFile(bool allow_unnamed = true) : unnamed_allowed(allow_unnamed) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for target. False with a message in error.
    bool open(const std::string& target, std::string& error);
    FILE* stream() const { return file; }
    // Pushes buffered data to the file and checks for write errors. False
    // with a message.
    bool finish(std::string& error);
    // Finishes, closes and renames to the target. False with a message.
    bool commit(std::string& error);
    // Finishes, closes and gives the file the first name prefix + NNNN +
    // suffix (NNNN from 0001 to 9999) that no file has yet, never replacing
    // one: the name is taken with link(), which fails on an existing name.
    // The name taken goes to chosen. False with a message.
    bool commit_numbered(const std::string& prefix, const std::string& suffix, std::string& chosen,
                         std::string& error);
    // Closes and removes the temporary file; the target is left as it was.
    void discard();

private:
    bool close_named(std::string& error);  // finish, close, and have temp_name name the data
    std::string shown_name;  // the target as given, for messages
    std::string target;      // the file written: symbolic links followed
    std::string temp_name;   // the named temporary file, or empty while it has no name
    FILE* file = nullptr;
    int fd = -1;
    bool anonymous = false;  // O_TMPFILE: no name until commit()
    bool direct = false;     // the target itself is written: it is not a regular file
    bool unnamed_allowed = true;
};

// Removes the named temporary files of every OutputFile still open; only
// unlink(), so that a process about to end by _exit() (the divide-error
// trap) may call it.
void remove_pending_output_files();
