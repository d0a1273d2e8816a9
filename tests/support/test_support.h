// Shared helpers of the test programs: child processes with their output
// captured, temporary directories, whole files, standard output and
// standard error of this process captured.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Result of running a program as a child process.
struct RunResult {
    int status = -1;        // exit status, or 128 + signal
    std::string out;        // everything written to standard output
    std::string err;        // everything written to standard error
};

// Runs argv[0] with the arguments (no shell), standard input from /dev/null,
// in the working directory cwd when it is not empty.
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd = "");

// Runs body in a child process of this test, with the same capture: the
// child ends with status 0 once body returns (standard output flushed
// first), or with whatever status body ends it with (exit, _exit, a
// signal: 128 + its number). Output buffered when body ends the process
// with _exit is lost, as it would be in the program. A child still running
// after alarm_seconds is ended by SIGALRM (status 142).
RunResult run_in_child(const std::function<void()>& body, unsigned alarm_seconds = 20);

// A fresh temporary directory of this test, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    // Writes a file of these bytes in the directory and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string dir;
};

std::string read_file_bytes(const std::string& path);

// Run body in this process and return what it wrote to standard output,
// standard error.
std::string capture_stdout(const std::function<void()>& body);
std::string capture_stderr(const std::function<void()>& body);
