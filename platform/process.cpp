// Child programs: posix_spawnp with pipes on standard input and output, waiting and stopping them.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child programs and talks to them through blocking pipes. process_start fills a
// ChildProcess, process_write and process_read use its pipe ends, and process_finish or
// process_kill closes them and collects the child. Wanted output must be read before
// process_finish, which closes that pipe too. Call ignore_broken_pipes before writing, or a child
// that has gone ends this program by SIGPIPE.
extern char **environ;

bool program_on_path(const char *name) {
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon count as a last empty entry, which means the current directory:
  // "/usr/bin:" searches /usr/bin, then ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    // Directories can pass the X_OK test too, hence the check for a regular file.
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

void ignore_broken_pipes() {
  signal(SIGPIPE, SIG_IGN);
}

bool process_start(const std::vector<std::string> &args, ChildProcess *child, std::string *error,
                   bool read_output) {
  int fds[2] = {-1, -1}, out[2] = {-1, -1};
  // Close-on-exec keeps the child from inheriting this program's pipe ends; holding the write end
  // of its own input, it would never see the end of it. The copies made by dup2 lose the flag.
  if (pipe2(fds, O_CLOEXEC) != 0 || (read_output && pipe2(out, O_CLOEXEC) != 0)) {
    *error = strerror(errno);
    if (fds[0] >= 0) {
      close(fds[0]);
      close(fds[1]);
    }
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  if (read_output)
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Signals this program ignores or catches must reach the child with their usual effect.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // These pointers lead into args, which must hold at least the program's name.
  std::vector<char *> argv;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child has its own copies now. An open out[1] here would keep process_read from ever seeing
  // the end of the output.
  close(fds[0]);
  if (read_output)
    close(out[1]);
  if (rc != 0) {
    close(fds[1]);
    if (read_output)
      close(out[0]);
    *error = strerror(rc);
    return false;
  }
  child->pid = pid;
  child->input = fds[1];
  child->output = out[0];
  return true;
}

bool process_read(ChildProcess *child, void *data, size_t size) {
  char *p = (char *)data;
  while (size > 0 && child->output >= 0) {
    ssize_t n = read(child->output, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    // At the end of the output the bytes already read stay in data, though the result is false.
    if (n <= 0)
      return false;
    p += n;
    size -= (size_t)n;
  }
  return size == 0;
}

static void close_pipes(ChildProcess *child) {
  if (child->input >= 0)
    close(child->input);
  if (child->output >= 0)
    close(child->output);
  // Makes a second call harmless: the old numbers may by then belong to other files.
  child->input = child->output = -1;
}

bool write_fully(int fd, const void *data, size_t size) {
  const char *p = (const char *)data;
  while (size > 0) {
    // A pipe may take only part of the data, so the loop goes on with the rest.
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    size -= (size_t)n;
  }
  return true;
}

bool process_write(ChildProcess *child, const void *data, size_t size) {
  return child->input >= 0 && write_fully(child->input, data, size);
}

static int wait_child(ChildProcess *child) {
  int status = 0;
  while (waitpid(child->pid, &status, 0) < 0) {
    if (errno != EINTR) {
      child->pid = -1;
      return -1;
    }
  }
  // Once collected, the number may be given to another process, so it is forgotten.
  child->pid = -1;
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int process_finish(ChildProcess *child) {
  // Closing the input first lets a child that reads to its end finish; waiting first could last
  // forever.
  close_pipes(child);
  return child->pid > 0 ? wait_child(child) : -1;
}

void process_kill(ChildProcess *child) {
  close_pipes(child);
  // The test matters: kill with -1 would signal every process this user may reach.
  if (child->pid > 0) {
    kill(child->pid, SIGKILL);
    wait_child(child);
  }
}
