// Child programs started from an argument vector (never through a shell), fed and read through
// pipes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct ChildProcess {
  int pid = -1;
  int input = -1;  // write end of the child's standard input
  int output = -1; // read end of its standard output, when asked for
};

// Life cycle
// Starts args[0], looked up on PATH, in a process group of its own (so the terminal's Ctrl+C
// reaches only this program, which decides what the child does). On failure: false and a reason.
// With read_output, its standard output comes back through child->output.
bool process_start(const std::vector<std::string> &args, ChildProcess *child, std::string *error,
                   bool read_output = false);
bool process_write(ChildProcess *child, const void *data,
                   size_t size); // false once it stopped reading
// Writes all of the bytes to a file descriptor (a pipe, standard output); false once the reader
// has gone
bool write_fully(int fd, const void *data, size_t size);
// Reads exactly size bytes of its output; false at its end or on an error
bool process_read(ChildProcess *child, void *data, size_t size);
int process_finish(
    ChildProcess *child);               // closes its input, waits: the exit status, or 128 + signal
void process_kill(ChildProcess *child); // ends it and waits
bool program_on_path(const char *name); // an executable of that name is on PATH
void ignore_broken_pipes();             // a child that exits turns writes into errors, not a signal
